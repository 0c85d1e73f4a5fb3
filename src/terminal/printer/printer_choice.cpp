#include "terminal/printer/printer_choice.hpp"

#include <cups/cups.h>
#include <poll.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "common/environment.hpp"
#include "terminal/session/closing_flag.hpp"
#include "terminal/printer/spooler_printer.hpp"

namespace terminal {

std::optional<std::string> SpoolerDefaultDestination(SpoolerWait& wait, bool& refused) {
  RefusePasswords();
  http_t* http = ConnectToSpooler(cupsServer(), ippPort(), cupsEncryption(), wait);
  if (http == nullptr) return std::nullopt;
  std::optional<std::string> name;
  SpoolerWatch watch;
  watch.Begin(http, wait);
  if (cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr)) {
    name = dest->name;
    cupsFreeDests(1, dest);
  } else {
    refused = StatusFromIppStatus(cupsLastError()) == pc::PrinterStatus::kRefused;
  }
  if (PasswordWasWanted()) {
    refused = true;
    name.reset();
  }
  watch.End();
  httpClose(http);
  return name;
}

UsersPrinter::UsersPrinter(std::chrono::milliseconds timeout, const ClosingFlag* closing)
    : timeout_(timeout), closing_(closing) {}

// The choice of the printer is part of the open, under its one deadline.
pc::PrinterStatus UsersPrinter::Open() try {
  std::unique_lock lock(mutex_);
  if (closed_for_good_) return pc::PrinterStatus::kOk;
  if (!device_) {
    SpoolerWait wait;
    wait.closing = closing_;
    wait.StartOperation(timeout_);
    bool refused = false;
    const common::PrinterName chosen = common::ChoosePrinterName(
        [](const char* name) { return common::EnvironmentValue(name); },
        [&wait, &refused] { return SpoolerDefaultDestination(wait, refused); });
    StayIfClosing(lock);
    if (refused) return pc::PrinterStatus::kRefused;
    if (wait.Expired()) return pc::PrinterStatus::kNotReady;
    if (chosen.kind == common::PrinterName::Kind::kSpooler) {
      device_ = std::make_unique<SpoolerPrinter>(chosen.name, timeout_, closing_, wait.deadline);
    } else {
      device_ = std::make_unique<CharacterDevicePrinter>(chosen.name, timeout_, closing_);
    }
  }
  const pc::PrinterStatus status = device_->Open();
  StayIfClosing(lock);
  return status;
} catch (const std::system_error&) {
  // A thread the spooler's calls need could not be started: no printer to be had.
  return pc::PrinterStatus::kUnavailable;
}

pc::PrinterStatus UsersPrinter::WriteByte(std::uint8_t byte) {
  std::unique_lock lock(mutex_);
  if (closed_for_good_) return pc::PrinterStatus::kOk;
  const pc::PrinterStatus status =
      device_ ? device_->WriteByte(byte) : pc::PrinterStatus::kUnavailable;
  line_begun_ = status == pc::PrinterStatus::kOk && byte != '\n';
  // At a signal a printer that takes the bytes gets the rest of the line it is on.
  if (!line_begun_) {
    line_ended_.notify_all();
    StayIfClosing(lock);
  }
  return status;
}

void UsersPrinter::Close() {
  const std::lock_guard lock(mutex_);
  if (device_) device_->Close();
}

std::string UsersPrinter::JobProblem() const {
  const std::lock_guard lock(mutex_);
  return device_ ? device_->JobProblem() : std::string();
}

std::string UsersPrinter::CloseForGood() {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (closing_ != nullptr && closing_->raised()) {
    // At a signal every wait here ends within the ending's patience: the printer's lock
    // (held by a call that meets the flag, or by the job's end, which it cuts short),
    // then the rest of the line.
    // A job's end cut at the deadline lets go a moment later.
    constexpr std::chrono::milliseconds kLetGoSlack{300};
    const auto until = closing_->printer_deadline();
    while (!lock.try_lock()) {
      if (ClosingFlag::Clock::now() >= until + kLetGoSlack) {
        return "the printer did not come free in time";
      }
      ::poll(nullptr, 0, 1);
    }
    line_ended_.wait_until(lock, std::min(closing_->raised_at() + kLinePatience, until),
                           [this] { return !line_begun_; });
  } else {
    lock.lock();
  }
  closed_for_good_ = true;
  if (!device_) return {};
  device_->Close();
  return device_->JobProblem();
}

// A call that returns because the program is ending by a signal reports nothing: the
// signal thread finishes the job and ends the program, and this thread stays out of
// its way, the printer left to it.
void UsersPrinter::StayIfClosing(std::unique_lock<std::mutex>& lock) const {
  if (closing_ == nullptr || !closing_->raised()) return;
  lock.unlock();
  StayUntilTheEnd();
}

}  // namespace terminal
