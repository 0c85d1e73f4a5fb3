#include "terminal/printer/spooler_printer.hpp"

#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>

#include "terminal/session/closing_flag.hpp"

namespace terminal {
namespace {

constexpr std::string_view kErrorSuffix = "-error";
constexpr std::string_view kWarningSuffix = "-warning";
constexpr std::string_view kReportSuffix = "-report";

// A state reason is a keyword with an optional severity suffix.
std::pair<std::string_view, std::string_view> SplitReason(std::string_view reason) {
  for (const std::string_view suffix : {kErrorSuffix, kWarningSuffix, kReportSuffix}) {
    if (reason.size() > suffix.size() && reason.ends_with(suffix)) {
      return {reason.substr(0, reason.size() - suffix.size()), suffix};
    }
  }
  return {reason, {}};
}

bool OneOf(std::string_view keyword, std::initializer_list<std::string_view> keywords) {
  return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

// The strongest condition a reason names: paper before faults before not ready, as a
// printer that is out of paper is usually stopped too.
int Rank(pc::PrinterStatus status) {
  switch (status) {
    case pc::PrinterStatus::kOutOfPaper: return 3;
    case pc::PrinterStatus::kFault: return 2;
    case pc::PrinterStatus::kNotReady: return 1;
    default: return 0;
  }
}

pc::PrinterStatus StatusFromReason(std::string_view reason) {
  const auto [keyword, suffix] = SplitReason(reason);
  // Warnings and reports leave a printer printing, except the ones that say it is away.
  if (OneOf(keyword,
            {"offline", "timed-out", "paused", "moving-to-paused", "shutdown", "stopping"})) {
    return pc::PrinterStatus::kNotReady;
  }
  if (suffix == kWarningSuffix || suffix == kReportSuffix) return pc::PrinterStatus::kOk;
  if (OneOf(keyword, {"media-empty", "media-needed"})) return pc::PrinterStatus::kOutOfPaper;
  if (OneOf(keyword, {"media-jam", "door-open", "cover-open"}) || suffix == kErrorSuffix) {
    return pc::PrinterStatus::kFault;
  }
  return pc::PrinterStatus::kOk;
}

// Per thread, as the library keeps its callback: a password was wanted since the last look.
thread_local bool t_password_wanted = false;

const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  t_password_wanted = true;
  return nullptr;
}

// The client library's waits are cut into slices of this length; after each it asks
// whether to go on.
constexpr double kWaitSliceSeconds = 0.1;

int GoOnWaiting(http_t*, void* wait) {
  return static_cast<const SpoolerWait*>(wait)->GoOn() ? 1 : 0;
}

pc::PrinterStatus StatusOfResponse(ipp_t* response) {
  const ipp_status_t status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
  return StatusFromIppStatus(status);
}

// Deletes an IPP message on every way out of a scope.
struct Message {
  explicit Message(ipp_t* message) : ipp(message) {}
  ~Message() { ippDelete(ipp); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ipp_t* ipp;
};

}  // namespace

SpoolerWait::Clock::time_point SpoolerWait::Deadline() const {
  if (closing == nullptr || !closing->raised()) return deadline;
  return std::min(deadline, closing->printer_deadline());
}

bool SpoolerWait::GoOn() const {
  if (watch_closing && closing != nullptr && closing->raised()) return false;
  return !Expired();
}

int SpoolerWait::LeftMs() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(Deadline() - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 86'400'000));
}

SpoolerWatch::~SpoolerWatch() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SpoolerWatch::Begin(http_t* http, const SpoolerWait& wait) {
  {
    const std::lock_guard lock(mutex_);
    fd_ = http != nullptr ? httpGetFd(http) : -1;
    begun_ = SpoolerWait::Clock::now();
    deadline_ = wait.deadline;
    closing_ = wait.watch_closing ? wait.closing : nullptr;
    ending_ = wait.closing;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
}

void SpoolerWatch::End() {
  const std::lock_guard lock(mutex_);
  fd_ = -1;
}

// Looks a few times a second while an operation is under way. Cutting the connection
// makes the library's call in progress fail at once.
void SpoolerWatch::Run() {
  constexpr std::chrono::milliseconds kLookEvery{20};
  constexpr std::chrono::milliseconds kStuckAfter{100};
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (fd_ < 0) {
      changed_.wait(lock);
      continue;
    }
    // At a signal, only an operation that is stuck: one that goes on would put the
    // job's end out of reach.
    const auto now = SpoolerWait::Clock::now();
    const bool closing = closing_ != nullptr && closing_->raised() && now - begun_ >= kStuckAfter;
    const bool ending = ending_ != nullptr && ending_->raised();
    const auto deadline = ending ? std::min(deadline_, ending_->printer_deadline()) : deadline_;
    if (closing || now >= deadline) {
      ::shutdown(fd_, SHUT_RDWR);
      fd_ = -1;
      continue;
    }
    changed_.wait_for(lock, kLookEvery);
  }
}

void RefusePasswords() {
  t_password_wanted = false;
  cupsSetPasswordCB2(NoPassword, nullptr);
}

bool PasswordWasWanted() { return std::exchange(t_password_wanted, false); }

http_t* ConnectToSpooler(const char* host, int port, int encryption, SpoolerWait& wait) {
  http_t* http =
      httpConnect2(host, port, nullptr, AF_UNSPEC, static_cast<http_encryption_t>(encryption), 1,
                   wait.LeftMs(), nullptr);
  if (http != nullptr) httpSetTimeout(http, kWaitSliceSeconds, GoOnWaiting, &wait);
  return http;
}

pc::PrinterStatus StatusFromPrinterState(bool stopped, const std::vector<std::string>& reasons) {
  pc::PrinterStatus worst = stopped ? pc::PrinterStatus::kNotReady : pc::PrinterStatus::kOk;
  for (const std::string& reason : reasons) {
    const pc::PrinterStatus status = StatusFromReason(reason);
    if (Rank(status) > Rank(worst)) worst = status;
  }
  return worst;
}

pc::PrinterStatus StatusFromIppStatus(int ipp_status) {
  const auto status = static_cast<ipp_status_t>(ipp_status);
  if (status < IPP_STATUS_REDIRECTION_OTHER_SITE) return pc::PrinterStatus::kOk;
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED: return pc::PrinterStatus::kUnavailable;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED: return pc::PrinterStatus::kRefused;
    case IPP_STATUS_ERROR_TIMEOUT:
    case IPP_STATUS_ERROR_BUSY: return pc::PrinterStatus::kNotReady;
    case IPP_STATUS_ERROR_DEVICE: return pc::PrinterStatus::kFault;
    default: return pc::PrinterStatus::kIoError;
  }
}

SpoolerPrinter::SpoolerPrinter(std::string destination, std::chrono::milliseconds timeout,
                               const ClosingFlag* closing,
                               std::optional<SpoolerWait::Clock::time_point> open_deadline)
    : destination_(std::move(destination)), timeout_(timeout), open_deadline_(open_deadline) {
  wait_.closing = closing;
}

SpoolerPrinter::~SpoolerPrinter() { Close(); }

// The whole open, from the connection to the document's start, is one operation.
pc::PrinterStatus SpoolerPrinter::Open() {
  if (sending_) return pc::PrinterStatus::kOk;
  RefusePasswords();
  wait_.watch_closing = true;
  wait_.StartOperation(timeout_);
  if (open_deadline_) wait_.deadline = *open_deadline_;
  open_deadline_.reset();
  for (auto step : {&SpoolerPrinter::Connect, &SpoolerPrinter::CheckPrinter,
                    &SpoolerPrinter::CreateJob, &SpoolerPrinter::StartDocument}) {
    pc::PrinterStatus status = InTime((this->*step)());
    if (status == pc::PrinterStatus::kOk && step == &SpoolerPrinter::Connect) {
      try {
        watch_.Begin(http_, wait_);
      } catch (const std::system_error&) {
        // No watch, no bound on the spooler's calls: the printer cannot be had.
        status = pc::PrinterStatus::kUnavailable;
      }
    }
    if (status == pc::PrinterStatus::kOk) continue;
    // A job whose document could not be started is no job: none is left in the queue.
    if (job_id_ != 0) CancelJob();
    return Fail(status);
  }
  watch_.End();
  sending_ = true;
  return pc::PrinterStatus::kOk;
}

// A failure once the deadline has passed is the printer not answering, whatever the
// library made of its cut wait.
pc::PrinterStatus SpoolerPrinter::InTime(pc::PrinterStatus status) const {
  if (status == pc::PrinterStatus::kOk) return status;
  if (PasswordWasWanted()) return pc::PrinterStatus::kRefused;  // whatever the library made of it
  return wait_.Expired() ? pc::PrinterStatus::kNotReady : status;
}

// On a connection of its own: the one the job was made on may be cut in the middle of
// a request. A short wait: the failure is being reported.
void SpoolerPrinter::CancelJob() {
  Disconnect();
  wait_.watch_closing = false;  // also when the open was cut short by a signal
  wait_.StartOperation(std::min(timeout_, kCancelPatience));
  if (Connect() == pc::PrinterStatus::kOk) {
    watch_.Begin(http_, wait_);
    ipp_t* request = NewRequest(IPP_OP_CANCEL_JOB);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
    Message response(cupsDoRequest(http_, request, resource_.c_str()));
  }
  Disconnect();
  job_id_ = 0;
}

// A job that failed after it was made: the spooler keeps it waiting, and one without its
// document (the connection lost while it was sent, a spooler restarted meanwhile) holds
// nothing to print: it is cancelled. One whose document the spooler took stays its.
void SpoolerPrinter::CancelJobIfEmpty() {
  if (job_id_ == 0) return;
  if (JobHasNoDocument()) {
    CancelJob();
  } else {
    Disconnect();
  }
  job_id_ = 0;
}

// On a connection of its own, made again for a while (a restarted spooler comes back).
bool SpoolerPrinter::JobHasNoDocument() {
  constexpr std::chrono::milliseconds kRetryEvery{100};
  Disconnect();
  wait_.watch_closing = false;
  wait_.StartOperation(std::min(timeout_, kCancelPatience));
  // At a signal past the ending's patience nothing more is asked.
  if (wait_.Expired()) return false;
  while (Connect() != pc::PrinterStatus::kOk) {
    if (wait_.Expired()) return false;
    ::poll(nullptr, 0, static_cast<int>(kRetryEvery.count()));
  }
  watch_.Begin(http_, wait_);
  ipp_t* request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  static const char* const kWanted[] = {"number-of-documents"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Message response(cupsDoRequest(http_, request, resource_.c_str()));
  if (StatusOfResponse(response.ipp) != pc::PrinterStatus::kOk) return false;
  ipp_attribute_t* documents =
      ippFindAttribute(response.ipp, "number-of-documents", IPP_TAG_INTEGER);
  return documents != nullptr && ippGetInteger(documents, 0) == 0;
}

namespace {

// An address is used as it was written: printable, no blank.
bool IsPrintableUri(std::string_view uri) {
  return std::all_of(uri.begin(), uri.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f;
  });
}

// A queue name as the spooler allows it: printable, no blank, and none of the
// characters that would change the request it is put into.
bool IsQueueName(std::string_view name) {
  constexpr std::size_t kLongest = 127;
  return !name.empty() && name.size() <= kLongest && IsPrintableUri(name) &&
         name.find_first_of("/\\?'\"#") == std::string_view::npos;
}

}  // namespace

pc::PrinterStatus SpoolerPrinter::Connect() {
  std::array<char, 32> scheme{};
  std::array<char, 256> user{};
  std::array<char, 256> host{};
  std::array<char, 1024> resource{};
  int port = 0;
  http_encryption_t encryption = cupsEncryption();
  const bool is_uri = destination_.starts_with("ipp://") || destination_.starts_with("ipps://");
  if (is_uri) {
    if (!IsPrintableUri(destination_)) return pc::PrinterStatus::kUnavailable;
    if (httpSeparateURI(HTTP_URI_CODING_NONE, destination_.c_str(), scheme.data(), scheme.size(),
                        user.data(), user.size(), host.data(), host.size(), &port, resource.data(),
                        resource.size()) < HTTP_URI_STATUS_OK) {
      return pc::PrinterStatus::kUnavailable;
    }
    if (std::string_view(scheme.data()) == "ipps") encryption = HTTP_ENCRYPTION_ALWAYS;
    printer_uri_ = destination_;
    resource_ = resource.data();
  } else {
    if (!IsQueueName(destination_)) return pc::PrinterStatus::kUnavailable;
    std::array<char, 1024> uri{};
    httpAssembleURIf(HTTP_URI_CODING_NONE, uri.data(), uri.size(), "ipp", nullptr, "localhost",
                     ippPort(), "/printers/%s", destination_.c_str());
    printer_uri_ = uri.data();
    resource_ = "/printers/" + destination_;
    std::string_view server = cupsServer();
    host = {};
    std::copy_n(server.begin(), std::min(server.size(), host.size() - 1), host.begin());
    port = ippPort();
  }
  http_ = ConnectToSpooler(host.data(), port, encryption, wait_);
  return http_ != nullptr ? pc::PrinterStatus::kOk : pc::PrinterStatus::kUnavailable;
}

// A request about this printer, from this user.
ipp_t* SpoolerPrinter::NewRequest(int operation) const {
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(operation));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer_uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

pc::PrinterStatus SpoolerPrinter::CheckPrinter() {
  ipp_t* request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Message response(cupsDoRequest(http_, request, resource_.c_str()));
  if (const pc::PrinterStatus status = StatusOfResponse(response.ipp);
      status != pc::PrinterStatus::kOk) {
    return status;
  }
  ipp_attribute_t* accepting =
      ippFindAttribute(response.ipp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting != nullptr && !ippGetBoolean(accepting, 0)) return pc::PrinterStatus::kUnavailable;
  ipp_attribute_t* state = ippFindAttribute(response.ipp, "printer-state", IPP_TAG_ENUM);
  const bool stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  std::vector<std::string> reasons;
  if (ipp_attribute_t* found =
          ippFindAttribute(response.ipp, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(found); ++i)
      reasons.emplace_back(ippGetString(found, i, nullptr));
  }
  return StatusFromPrinterState(stopped, reasons);
}

pc::PrinterStatus SpoolerPrinter::CreateJob() {
  ipp_t* request = NewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kPrintJobName);
  Message response(cupsDoRequest(http_, request, resource_.c_str()));
  if (const pc::PrinterStatus status = StatusOfResponse(response.ipp);
      status != pc::PrinterStatus::kOk) {
    return status;
  }
  ipp_attribute_t* id = ippFindAttribute(response.ipp, "job-id", IPP_TAG_INTEGER);
  if (id == nullptr) return pc::PrinterStatus::kIoError;
  job_id_ = ippGetInteger(id, 0);
  return pc::PrinterStatus::kOk;
}

// The one document of the job, of unknown length (sent in chunks), ended by Close.
pc::PrinterStatus SpoolerPrinter::StartDocument() {
  ipp_t* request = NewRequest(IPP_OP_SEND_DOCUMENT);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               "text/plain");
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  const http_status_t status =
      cupsSendRequest(http_, request, resource_.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  if (status == HTTP_STATUS_CONTINUE) return pc::PrinterStatus::kOk;
  Message response(cupsGetResponse(http_, resource_.c_str()));
  const pc::PrinterStatus refused = StatusOfResponse(response.ipp);
  return refused != pc::PrinterStatus::kOk ? refused : pc::PrinterStatus::kIoError;
}

pc::PrinterStatus SpoolerPrinter::WriteByte(std::uint8_t byte) {
  if (!sending_) return pc::PrinterStatus::kUnavailable;
  wait_.StartOperation(timeout_);
  watch_.Begin(http_, wait_);
  ++bytes_sent_;
  const struct EndWatch {
    SpoolerWatch& watch;
    ~EndWatch() { watch.End(); }
  } end_watch{watch_};
  const char text = static_cast<char>(byte);
  http_status_t status = cupsWriteRequestData(http_, &text, 1);
  if (status == HTTP_STATUS_CONTINUE && (byte == '\n' || byte == '\f') &&
      httpFlushWrite(http_) < 0) {
    status = HTTP_STATUS_ERROR;
  }
  if (status == HTTP_STATUS_CONTINUE) return pc::PrinterStatus::kOk;
  // The spooler answered early: its answer says why it takes no more. Without an
  // answer the connection was lost or stalled.
  if (wait_.closing != nullptr && wait_.closing->raised()) {
    // Cut short by a signal: the job cannot be ended on this connection any more.
    job_problem_ = "the spooler did not take all of it in time";
    return Fail(pc::PrinterStatus::kNotReady);
  }
  const bool timed_out = httpError(http_) == ETIMEDOUT || wait_.Expired();
  Message response(cupsGetResponse(http_, resource_.c_str()));
  const pc::PrinterStatus why =
      response.ipp != nullptr ? StatusFromIppStatus(ippGetStatusCode(response.ipp))
      : timed_out || httpError(http_) == ETIMEDOUT ? pc::PrinterStatus::kNotReady
                                                   : pc::PrinterStatus::kIoError;
  const pc::PrinterStatus failed = Fail(why);
  CancelJobIfEmpty();
  return failed;
}

// The job's end is one operation: the document's last chunk and the spooler's answer.
// A document that got no byte (a signal just after the open) is no job: it is cancelled.
void SpoolerPrinter::Close() {
  if (sending_ && bytes_sent_ == 0) {
    RefusePasswords();
    sending_ = false;
    CancelJob();
  }
  if (sending_) {
    RefusePasswords();  // kept per thread: this may be another one
    // A signal, before or during the wait, brings its deadline forward (SpoolerWait).
    wait_.watch_closing = false;
    wait_.StartOperation(timeout_);
    watch_.Begin(http_, wait_);
    Message response(cupsGetResponse(http_, resource_.c_str()));
    const ipp_status_t status =
        response.ipp != nullptr ? ippGetStatusCode(response.ipp) : cupsLastError();
    if (response.ipp == nullptr || status >= IPP_STATUS_REDIRECTION_OTHER_SITE) {
      const char* said = cupsLastErrorString();
      job_problem_ = wait_.Expired() ? std::string("the spooler did not answer in time")
                     : said != nullptr && *said != '\0' ? std::string(said)
                                                        : std::string("the spooler did not answer");
      sending_ = false;
      CancelJobIfEmpty();
    }
    sending_ = false;
  }
  Disconnect();
}

pc::PrinterStatus SpoolerPrinter::Fail(pc::PrinterStatus status) {
  sending_ = false;
  Disconnect();
  return status == pc::PrinterStatus::kOk ? pc::PrinterStatus::kIoError : status;
}

void SpoolerPrinter::Disconnect() {
  watch_.End();  // before the descriptor goes, and its number with it
  if (http_ != nullptr) httpClose(http_);
  http_ = nullptr;
}

}  // namespace terminal
