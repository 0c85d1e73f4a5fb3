// Which printer NUMINO_PRINTER names on Windows, and what is taken when it names none.
#include "windows/printer_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using Kind = windows::WindowsPrinterName::Kind;

// Checks how the variable's value and the system's default printer together decide the kind and
// name of the printer. Each row gives both inputs, either of which may be absent, and the test
// passes them to ChooseWindowsPrinter and compares both parts of the result.
struct Case {
  std::optional<std::wstring> variable;
  std::optional<std::wstring> default_printer;
  Kind kind;
  std::wstring name;
};

void PrintTo(const Case& c, std::ostream* out) {
  // Each wide character is narrowed to one byte for the message, which suits the table's ASCII
  // names.
  const std::wstring shown = c.variable.value_or(L"(unset)");
  *out << std::string(shown.begin(), shown.end());
}

class PrinterNameTest : public testing::TestWithParam<Case> {};

TEST_P(PrinterNameTest, IsChosen) {
  const auto chosen =
      windows::ChooseWindowsPrinter(GetParam().variable, GetParam().default_printer);
  EXPECT_EQ(chosen.kind, GetParam().kind);
  EXPECT_EQ(chosen.name, GetParam().name);
}

// LPT1 is a port but LPT10 a printer; lpt2: loses its colon and keeps its case. An empty variable
// counts as unset, so the default printer is taken, and with neither the answer is port LPT1.
INSTANTIATE_TEST_SUITE_P(
    Names, PrinterNameTest,
    testing::Values(Case{L"LPT1", L"Office", Kind::kPort, L"LPT1"},
                    Case{L"lpt2:", std::nullopt, Kind::kPort, L"lpt2"},
                    Case{L"COM1", std::nullopt, Kind::kPort, L"COM1"},
                    Case{L"PRN", std::nullopt, Kind::kPort, L"PRN"},
                    Case{L"LPT10", std::nullopt, Kind::kPrinter, L"LPT10"},
                    Case{L"C:\\temp\\paper.txt", std::nullopt, Kind::kFile, L"C:\\temp\\paper.txt"},
                    Case{L"paper/out.txt", std::nullopt, Kind::kFile, L"paper/out.txt"},
                    Case{L".\\paper.txt", std::nullopt, Kind::kFile, L".\\paper.txt"},
                    Case{L"\\\\server\\printer", std::nullopt, Kind::kPrinter,
                         L"\\\\server\\printer"},
                    Case{L"Office Laser", L"Other", Kind::kPrinter, L"Office Laser"},
                    Case{std::nullopt, L"Office", Kind::kPrinter, L"Office"},
                    Case{L"", L"Office", Kind::kPrinter, L"Office"},
                    Case{std::nullopt, std::nullopt, Kind::kPort, L"LPT1"}));

}  // namespace
