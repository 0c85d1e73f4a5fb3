#pragma once
// Which printer "LPT1" is. NUMINO_PRINTER names a character device (a path), a print
// spooler queue or a printer's ipp:// / ipps:// address. Unset or empty: the queue
// named by LPDEST, else by PRINTER, else the spooler's default destination, else
// /dev/lp0.
#include <functional>
#include <optional>
#include <string>

namespace common {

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

}  // namespace common
