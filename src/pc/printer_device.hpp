#pragma once
// The printer as a device: open, one byte per write, close, with the device's
// condition on failure. The console's printer channel writes to one; each platform
// gives its own (on a terminal: a character device or a print spooler queue).
#include <cstdint>
#include <string>

namespace pc {

enum class PrinterStatus : std::uint8_t {
  kOk,
  kUnavailable,  // cannot be opened, not a character device, no such port or queue
  kNotReady,     // off line, busy, timed out
  kOutOfPaper,
  kFault,
  kRefused,  // write protection, permission
  kIoError,  // any other failure
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual PrinterStatus Open() = 0;
  virtual PrinterStatus WriteByte(std::uint8_t byte) = 0;
  virtual void Close() = 0;
  // Why the last Close could not finish the print job (a spooler's), empty when it did.
  virtual std::string JobProblem() const { return {}; }
};

}  // namespace pc
