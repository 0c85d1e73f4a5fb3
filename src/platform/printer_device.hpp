#pragma once
// The printer as a device: open, one byte per write, close, with the device's
// condition on failure. The real ones are a character device (printer_device.cpp) and
// a print spooler queue (spooler_printer.cpp); printer_choice.hpp picks the user's.
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

enum class PrinterStatus : std::uint8_t {
  kOk,
  kUnavailable,  // cannot be opened, not a character device, no such port or queue
  kNotReady,     // off line, busy, timed out
  kOutOfPaper,
  kFault,
  kRefused,      // write protection, permission
  kIoError,      // any other failure
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual PrinterStatus Open() = 0;
  virtual PrinterStatus WriteByte(std::uint8_t byte) = 0;
  virtual void Close() = 0;
};

// How long a printer may take no byte before it counts as not answering ("Device
// timeout"): 30 seconds, or NUMINO_PRINTER_TIMEOUT seconds when that is a number > 0.
inline constexpr std::chrono::milliseconds kDefaultPrinterTimeout{30000};
std::chrono::milliseconds PrinterTimeoutFromEnvironment();

class CharacterDevicePrinter final : public PrinterDevice {
 public:
  explicit CharacterDevicePrinter(std::string path,
                                  std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  ~CharacterDevicePrinter() override;
  // Never waits: the name must be a character device before it is opened (a FIFO
  // without a reader would block in open), and the open itself does not wait for a
  // carrier or a reader.
  PrinterStatus Open() override;
  // Waits for the device at most the timeout; then kNotReady.
  PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;

 private:
  std::string path_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  bool parallel_port_ = false;  // LPGETSTATUS answered: its status bits explain failures
};

}  // namespace platform
