/*
 * Sends printed bytes to a Windows spooler job, a port or a file, with the calls that may block
 * made on a detached thread. UsersPrinter wraps each step in a closure and passes it through Run
 * to the Worker, which executes one closure at a time and hands back a status. The first Open also
 * picks the device, so a WriteByte before a successful choice gets kUnavailable. Two locks are
 * involved, taken in this order: mutex_ keeps callers apart, and Worker::mutex guards the hand-off
 * between caller and thread.
 */
#include "windows/windows_printer.hpp"

#include <cstring>
#include <optional>
#include <thread>

#include "common/environment.hpp"
#include "windows/printer_name.hpp"

namespace windows {

// ------------------------------------------------------------------ errors

pc::PrinterStatus StatusOfError(DWORD error) {
  switch (error) {
    case ERROR_INVALID_PRINTER_NAME:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_HANDLE: return pc::PrinterStatus::kUnavailable;
    case ERROR_OUT_OF_PAPER:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return pc::PrinterStatus::kOutOfPaper;
    case ERROR_NOT_READY:
    case ERROR_BUSY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_PRINTER_NOT_FOUND: return pc::PrinterStatus::kNotReady;
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return pc::PrinterStatus::kFault;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION: return pc::PrinterStatus::kRefused;
    default: return pc::PrinterStatus::kIoError;
  }
}

namespace {

// What the spooler says of the printer, before a job is made for it.
pc::PrinterStatus StatusOfPrinter(HANDLE printer) {
  // The first call passes no buffer and only learns the size needed. A printer that cannot be
  // queried counts as kOk, which leaves the verdict to StartDocPrinterW.
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return pc::PrinterStatus::kOk;
  std::vector<BYTE> buffer(needed);
  if (GetPrinterW(printer, 2, buffer.data(), needed, &needed) == 0) return pc::PrinterStatus::kOk;
  PRINTER_INFO_2W info{};
  // Only Status and Attributes are read from the copy; its string pointers still point into
  // `buffer`.
  std::memcpy(&info, buffer.data(), sizeof info);
  const DWORD status = info.Status;
  // Several bits may be set at once and the first match wins: paper out together with offline
  // gives kOutOfPaper, not kNotReady.
  if ((status & (PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_PROBLEM)) != 0) {
    return pc::PrinterStatus::kOutOfPaper;
  }
  if ((status & (PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_ERROR |
                 PRINTER_STATUS_USER_INTERVENTION)) != 0) {
    return pc::PrinterStatus::kFault;
  }
  if ((status & (PRINTER_STATUS_OFFLINE | PRINTER_STATUS_PAUSED | PRINTER_STATUS_NOT_AVAILABLE)) !=
          0 ||
      (info.Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0) {
    return pc::PrinterStatus::kNotReady;
  }
  return pc::PrinterStatus::kOk;
}

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  // Keeps the message one line of printable ASCII: line breaks are dropped and other characters
  // become '?'. If the system has no text, `length` is 0 and the result is, for example, "error
  // 5".
  for (DWORD i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') continue;
    out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so it must be released here
  // with LocalFree.
  if (text != nullptr) LocalFree(text);
  return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace

// ------------------------------------------------------------------ the spooler

pc::PrinterStatus SpoolerPrinter::Open() {
  if (printer_ != nullptr) return pc::PrinterStatus::kOk;
  problem_.clear();
  HANDLE printer = nullptr;
  if (OpenPrinterW(name_.data(), &printer, nullptr) == 0) {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? pc::PrinterStatus::kRefused
                                        : pc::PrinterStatus::kUnavailable;
  }
  if (const auto status = StatusOfPrinter(printer); status != pc::PrinterStatus::kOk) {
    ClosePrinter(printer);
    return status;
  }
  DOC_INFO_1W document{};
  // Writable arrays, because the DOC_INFO_1W members are pointers to non-const characters.
  wchar_t job_name[] = L"NUMINO";
  wchar_t datatype[] = L"RAW";
  document.pDocName = job_name;
  document.pDatatype = datatype;
  if (StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&document)) == 0) {
    const auto status = StatusOfError(GetLastError());
    ClosePrinter(printer);
    // The printer itself did open, so a failure to start the job is not reported as a missing
    // printer: ERROR_INVALID_HANDLE, mapped to kUnavailable, becomes kIoError.
    return status == pc::PrinterStatus::kUnavailable ? pc::PrinterStatus::kIoError : status;
  }
  // The handle is stored only once the job exists. Each failure above closes its local handle, so
  // printer_ stays null and Close has nothing to undo.
  printer_ = printer;
  job_begun_ = true;
  wrote_ = false;
  return pc::PrinterStatus::kOk;
}

pc::PrinterStatus SpoolerPrinter::WriteByte(std::uint8_t byte) {
  if (printer_ == nullptr) return pc::PrinterStatus::kUnavailable;
  // kOk may mean held, not yet sent: of "AB\n" the first two bytes only wait in line_, and the
  // line feed hands over all three.
  line_.push_back(byte);
  if (byte != '\n' && byte != '\f') return pc::PrinterStatus::kOk;
  return HandOver();
}

// The line so far goes to the spooler.
pc::PrinterStatus SpoolerPrinter::HandOver() {
  while (!line_.empty()) {
    DWORD written = 0;
    if (WritePrinter(printer_, line_.data(), static_cast<DWORD>(line_.size()), &written) == 0) {
      return StatusOfError(GetLastError());
    }
    // Success with nothing taken has to end the loop, or it would repeat the same call without
    // progress.
    if (written == 0) return pc::PrinterStatus::kNotReady;
    // The spooler may take part of the line: if 4 of 10 bytes go, the loop offers the other 6.
    // After an error the untaken bytes stay in line_.
    line_.erase(line_.begin(), line_.begin() + written);
    wrote_ = true;
  }
  return pc::PrinterStatus::kOk;
}

// A job that got no byte is cancelled rather than left empty in the queue.
void SpoolerPrinter::Close() {
  if (printer_ == nullptr) return;
  // Must come before the test of wrote_: a run that printed only "AB" with no line end reaches the
  // spooler here for the first time, and its job must not be aborted.
  const bool handed_over = HandOver() == pc::PrinterStatus::kOk;
  if (job_begun_) {
    if (!wrote_) {
      AbortPrinter(printer_);
    } else if (EndDocPrinter(printer_) == 0) {
      problem_ = ErrorText(GetLastError());
    } else if (!handed_over) {
      problem_ = "the end of the last line was not taken";
    }
  }
  line_.clear();
  job_begun_ = false;
  ClosePrinter(printer_);
  printer_ = nullptr;
}

// ------------------------------------------------------------------ ports and files

pc::PrinterStatus PortPrinter::Open() {
  // Keeps a second Open from running CREATE_ALWAYS again, which would empty a file already being
  // written.
  if (handle_ != INVALID_HANDLE_VALUE) return pc::PrinterStatus::kOk;
  // A port is opened as the device it is; a file is the job: made anew by the run's
  // first printed byte.
  const std::wstring path = is_file_ ? name_ : L"\\\\.\\" + name_;
  handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        is_file_ ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    const auto status = StatusOfError(GetLastError());
    // Apart from a refusal, the causes of a failed open are merged: a missing path and a port that
    // is not ready both give kUnavailable.
    return status == pc::PrinterStatus::kRefused ? status : pc::PrinterStatus::kUnavailable;
  }
  return pc::PrinterStatus::kOk;
}

pc::PrinterStatus PortPrinter::WriteByte(std::uint8_t byte) {
  if (handle_ == INVALID_HANDLE_VALUE) return pc::PrinterStatus::kUnavailable;
  DWORD written = 0;
  if (WriteFile(handle_, &byte, 1, &written, nullptr) == 0) return StatusOfError(GetLastError());
  // WriteFile can succeed with 0 bytes written, as when a serial port's write timeout expires.
  return written == 1 ? pc::PrinterStatus::kOk : pc::PrinterStatus::kNotReady;
}

void PortPrinter::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

// ------------------------------------------------------------------ the user's printer

// One operation at a time, on a thread that outlives a printer that never answers: the
// program ends without waiting for it.
struct UsersPrinter::Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<pc::PrinterStatus()> task;
  bool busy = false;
  // Tasks are numbered from 1. `started` is the number last given out and `finished` the number
  // last completed, so a caller can tell its own completion from that of an earlier, abandoned
  // task.
  std::uint64_t started = 0;
  std::uint64_t finished = 0;
  pc::PrinterStatus result = pc::PrinterStatus::kOk;

  static void Serve(const std::shared_ptr<Worker>& self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->changed.wait(lock, [&] { return self->task != nullptr; });
      auto task = std::move(self->task);
      // A moved-from std::function has an unspecified value; without this reset the wait could see
      // a task that has already been taken.
      self->task = nullptr;
      // The task runs unlocked: a caller in wait_until must get the mutex back before it can
      // return at its deadline.
      lock.unlock();
      const pc::PrinterStatus result = task();
      lock.lock();
      self->result = result;
      // `started` still holds this task's number, since Run gives out no new one while `busy` is
      // set.
      self->finished = self->started;
      self->busy = false;
      self->changed.notify_all();
    }
  }
};

namespace {

std::optional<std::wstring> WideEnvironment(const char* name) {
  const char* value = common::EnvironmentValue(name);
  if (value == nullptr) return std::nullopt;
  // The length includes the terminating null because of the -1: "LPT1" gives 5, cut to 4 below. A
  // variable set to nothing gives an empty string rather than nullopt.
  const int length = MultiByteToWideChar(CP_ACP, 0, value, -1, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, value, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

std::optional<std::wstring> DefaultPrinter() {
  DWORD length = 0;
  GetDefaultPrinterW(nullptr, &length);
  if (length == 0) return std::nullopt;
  std::wstring name(length, L'\0');
  if (GetDefaultPrinterW(name.data(), &length) == 0) return std::nullopt;
  name.resize(length > 0 ? length - 1 : 0);
  return name;
}

std::shared_ptr<pc::PrinterDevice> DeviceFor(const WindowsPrinterName& chosen) {
  switch (chosen.kind) {
    case WindowsPrinterName::Kind::kPrinter: return std::make_shared<SpoolerPrinter>(chosen.name);
    case WindowsPrinterName::Kind::kFile: return std::make_shared<PortPrinter>(chosen.name, true);
    case WindowsPrinterName::Kind::kPort: break;
  }
  return std::make_shared<PortPrinter>(chosen.name, false);
}

}  // namespace

UsersPrinter::UsersPrinter(std::chrono::milliseconds timeout)
    : timeout_(timeout), worker_(std::make_shared<Worker>()) {
  // The thread holds its own shared_ptr, so the Worker stays alive when a UsersPrinter is
  // destroyed during a hanging operation.
  std::thread([worker = worker_] { Worker::Serve(worker); }).detach();
}

UsersPrinter::~UsersPrinter() { CloseForGood(); }

pc::PrinterStatus UsersPrinter::Run(std::function<pc::PrinterStatus()> operation) {
  Worker& worker = *worker_;
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  std::unique_lock lock(worker.mutex);
  // Both waits share one deadline: with a 10 s timeout, 7 s spent on an earlier task leave 3 s for
  // this one. If the time runs out here, the operation is dropped without ever running.
  if (!worker.changed.wait_until(lock, deadline, [&] { return !worker.busy; })) {
    return pc::PrinterStatus::kNotReady;
  }
  worker.task = std::move(operation);
  worker.busy = true;
  const std::uint64_t mine = ++worker.started;
  worker.changed.notify_all();
  if (!worker.changed.wait_until(lock, deadline, [&] { return worker.finished == mine; })) {
    return pc::PrinterStatus::kNotReady;
  }
  return worker.result;
}

// The choice of the printer is part of the open, under its deadline.
pc::PrinterStatus UsersPrinter::Open() {
  std::lock_guard lock(mutex_);
  if (closed_for_good_) return pc::PrinterStatus::kOk;
  if (!device_) {
    // Shared with the closure, because after a timeout the thread may still write the choice when
    // this call has returned. device_ then stays empty and the next Open chooses again.
    auto chosen = std::make_shared<std::shared_ptr<pc::PrinterDevice>>();
    const auto status = Run([chosen] {
      *chosen =
          DeviceFor(ChooseWindowsPrinter(WideEnvironment("NUMINO_PRINTER"), DefaultPrinter()));
      return pc::PrinterStatus::kOk;
    });
    if (status != pc::PrinterStatus::kOk) return status;
    device_ = *chosen;
  }
  return Run([device = device_] { return device->Open(); });
}

pc::PrinterStatus UsersPrinter::WriteByte(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (closed_for_good_) return pc::PrinterStatus::kOk;
  if (!device_) return pc::PrinterStatus::kUnavailable;
  return Run([device = device_, byte] { return device->WriteByte(byte); });
}

void UsersPrinter::Close() {
  std::lock_guard lock(mutex_);
  if (!device_) return;
  auto problem = std::make_shared<std::string>();
  const auto status = Run([device = device_, problem] {
    device->Close();
    *problem = device->JobProblem();
    return pc::PrinterStatus::kOk;
  });
  // `*problem` may be read only after kOk; after a timeout the thread could still be writing it.
  problem_ = status == pc::PrinterStatus::kOk ? *problem : "the print job did not end in time";
}

std::string UsersPrinter::JobProblem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

std::string UsersPrinter::CloseForGood() {
  // Close locks mutex_ itself and a std::mutex is not recursive, so it has to run before the lock
  // below.
  Close();
  std::lock_guard lock(mutex_);
  closed_for_good_ = true;
  // Gives up this reference only; a closure still running keeps the device alive through its own
  // copy.
  device_.reset();
  return problem_;
}

}  // namespace windows
