#pragma once
// The user's printer: the one its name chooses (common/printer_name.hpp), opened as a
// printer device or a spooler queue.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/printer_name.hpp"
#include "common/printer_timeout.hpp"
#include "terminal/printer/character_device_printer.hpp"

namespace terminal {

struct SpoolerWait;

// The spooler's default destination for this user (what `lpstat -d` shows), if a
// spooler answers as `wait` allows. `refused`: it wanted a password to say.
std::optional<std::string> SpoolerDefaultDestination(SpoolerWait& wait, bool& refused);

// The user's printer, chosen at its first Open, so that a run that prints nothing
// never asks the spooler. Its calls may come from two threads: the program's, and
// the signal thread, which finishes the job before a terminating signal ends the
// program. The program's thread stops for good in a call that meets the closing flag.
class UsersPrinter final : public pc::PrinterDevice {
 public:
  explicit UsersPrinter(std::chrono::milliseconds timeout = common::PrinterTimeoutFromEnvironment(),
                        const ClosingFlag* closing = nullptr);
  pc::PrinterStatus Open() override;
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;
  std::string JobProblem() const override;
  // Finishes what was printed for good: the program is ending, and bytes sent after
  // this are dropped rather than reported as a failure. Returns JobProblem().
  std::string CloseForGood();

 private:
  void StayIfClosing(std::unique_lock<std::mutex>& lock) const;

  std::chrono::milliseconds timeout_;
  const ClosingFlag* closing_;
  // How long the end by a signal waits for the printed line under way to end.
  static constexpr std::chrono::milliseconds kLinePatience{1000};

  mutable std::mutex mutex_;
  std::condition_variable line_ended_;
  bool line_begun_ = false;  // bytes of a line went out, its line feed not yet
  std::unique_ptr<pc::PrinterDevice> device_;
  bool closed_for_good_ = false;
};

}  // namespace terminal
