#pragma once
// Which printer "LPT1" is on Windows. NUMINO_PRINTER names a port (LPT1-LPT9,
// COM1-COM9, PRN, with or without a colon), a file (a path: a drive, a folder or a
// dot in front), or else a Windows printer (a shared one as \\server\printer). Unset or
// empty: Windows' default printer, else the port LPT1.
#include <optional>
#include <string>

namespace windows {

struct WindowsPrinterName {
  enum class Kind { kPort, kFile, kPrinter };
  Kind kind = Kind::kPort;
  std::wstring name;  // a port without its colon, as CreateFileW opens it
  bool operator==(const WindowsPrinterName&) const = default;
};

WindowsPrinterName ChooseWindowsPrinter(const std::optional<std::wstring>& variable,
                                        const std::optional<std::wstring>& default_printer);

}  // namespace windows
