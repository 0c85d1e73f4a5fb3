#pragma once
// The printer as a character device (a parallel port, a USB printer, a serial line, a
// pseudo-terminal): one byte per write, with the device's condition on failure.
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "common/printer_timeout.hpp"
#include "pc/printer_device.hpp"

namespace terminal {

class ClosingFlag;

class CharacterDevicePrinter final : public pc::PrinterDevice {
 public:
  // `closing` (or null): once it is raised, a wait for the device lasts until kLineFinish
  // after the raise at most, so that a printer that takes the bytes gets its line finished.
  explicit CharacterDevicePrinter(
      std::string path, std::chrono::milliseconds timeout = common::kDefaultPrinterTimeout,
      const ClosingFlag* closing = nullptr);
  ~CharacterDevicePrinter() override;
  // Never waits: the name must be a character device before it is opened (a FIFO
  // without a reader would block in open), and the open itself does not wait for a
  // carrier or a reader. The pty multiplexer is no printer. A terminal line's modes are
  // kept and given back by Close, unless it is the program's own terminal (standard
  // input or output, or /dev/tty): those modes are the terminal session's alone.
  pc::PrinterStatus Open() override;
  // Waits for the device at most the timeout; then kNotReady.
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;

  // Less than the ending's patience for a line (UsersPrinter::kLinePatience), so that the
  // ending finds the line finished or the device given up.
  static constexpr std::chrono::milliseconds kLineFinish{800};

 private:
  std::string path_;
  std::chrono::milliseconds timeout_;
  const ClosingFlag* closing_;
  int fd_ = -1;
  bool parallel_port_ = false;  // LPGETSTATUS answered: its status bits explain failures
  bool line_modes_kept_ = false;
  termios line_modes_{};  // a terminal line's modes as found at the open
};

}  // namespace terminal
