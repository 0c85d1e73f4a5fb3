#pragma once
// The printer as a device: open, one byte per write, close, with the device's
// condition on failure. The real one is a character device named by NUMINO_PRINTER.
#include <cstdint>
#include <string>

namespace platform {

enum class PrinterStatus : std::uint8_t {
  kOk,
  kUnavailable,  // cannot be opened, not a character device, no such port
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

// The default device path when NUMINO_PRINTER is not set.
inline constexpr const char* kDefaultPrinterPath = "/dev/lp0";
// NUMINO_PRINTER, or the default.
std::string PrinterPathFromEnvironment();

class CharacterDevicePrinter final : public PrinterDevice {
 public:
  explicit CharacterDevicePrinter(std::string path);
  ~CharacterDevicePrinter() override;
  PrinterStatus Open() override;
  PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;

 private:
  std::string path_;
  int fd_ = -1;
  bool parallel_port_ = false;  // LPGETSTATUS answered: its status bits explain failures
};

}  // namespace platform
