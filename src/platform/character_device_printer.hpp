#pragma once
// The printer as a character device (a parallel port, a USB printer, a serial line, a
// pseudo-terminal): one byte per write, with the device's condition on failure.
#include <chrono>
#include <cstdint>
#include <string>

#include "pc/printer_device.hpp"

namespace platform {

// How long a printer may take no byte before it counts as not answering ("Device
// timeout"): 30 seconds, or NUMINO_PRINTER_TIMEOUT seconds when that is a number > 0.
inline constexpr std::chrono::milliseconds kDefaultPrinterTimeout{30000};
std::chrono::milliseconds PrinterTimeoutFromEnvironment();

class CharacterDevicePrinter final : public pc::PrinterDevice {
 public:
  explicit CharacterDevicePrinter(std::string path,
                                  std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  ~CharacterDevicePrinter() override;
  // Never waits: the name must be a character device before it is opened (a FIFO
  // without a reader would block in open), and the open itself does not wait for a
  // carrier or a reader.
  pc::PrinterStatus Open() override;
  // Waits for the device at most the timeout; then kNotReady.
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;

 private:
  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  bool parallel_port_ = false;  // LPGETSTATUS answered: its status bits explain failures
};

}  // namespace platform
