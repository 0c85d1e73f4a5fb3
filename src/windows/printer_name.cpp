/*
 * Sorts a non-empty variable into port, file or printer, in that order. Ports are tested first
 * because the colon of "LPT1:" would otherwise make it a path.
 */
#include "windows/printer_name.hpp"

#include <algorithm>
#include <cwctype>

namespace windows {

namespace {

bool IsPort(std::wstring name) {
  if (!name.empty() && name.back() == L':') name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) {
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  });
  if (name == L"PRN") return true;
  // "LPT10" fails on its length and "LPT0" on its digit, so neither is a port.
  return name.size() == 4 && (name.starts_with(L"LPT") || name.starts_with(L"COM")) &&
         name[3] >= L'1' && name[3] <= L'9';
}

bool IsPath(const std::wstring& name) {
  // A share name has to be let through before the search for backslashes, which would take it for
  // a file.
  if (name.starts_with(L"\\\\")) return false;  // \\server\printer
  return name.find_first_of(L"\\/:") != std::wstring::npos || name.starts_with(L".");
}

}  // namespace

WindowsPrinterName ChooseWindowsPrinter(const std::optional<std::wstring>& variable,
                                        const std::optional<std::wstring>& default_printer) {
  using Kind = WindowsPrinterName::Kind;
  if (variable && !variable->empty()) {
    std::wstring name = *variable;
    if (IsPort(name)) {
      // The case stays as typed: "lpt2:" gives the port "lpt2".
      if (name.back() == L':') name.pop_back();
      return {Kind::kPort, name};
    }
    if (IsPath(name)) return {Kind::kFile, name};
    return {Kind::kPrinter, name};
  }
  if (default_printer && !default_printer->empty()) return {Kind::kPrinter, *default_printer};
  return {Kind::kPort, L"LPT1"};
}

}  // namespace windows
