#pragma once
// Which printer "LPT1" is. NUMINO_PRINTER names a character device (a path), a print
// spooler queue or a printer's ipp:// / ipps:// address. Unset or empty: the queue
// named by LPDEST, else by PRINTER, else the spooler's default destination, else
// /dev/lp0.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/character_device_printer.hpp"

namespace platform {

inline constexpr const char* kDefaultPrinterPath = "/dev/lp0";

struct PrinterName {
  enum class Kind { kDevice, kSpooler };
  Kind kind = Kind::kDevice;
  std::string name;
  bool operator==(const PrinterName&) const = default;
};

// `variable` reads the environment; `default_destination` asks the spooler, and is
// asked only when no variable names a printer.
PrinterName ChoosePrinterName(
    const std::function<const char*(const char*)>& variable,
    const std::function<std::optional<std::string>()>& default_destination);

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
  explicit UsersPrinter(std::chrono::milliseconds timeout = PrinterTimeoutFromEnvironment(),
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

}  // namespace platform
