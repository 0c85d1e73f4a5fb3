#include "browser/paper_printer.hpp"

#include "browser/page.hpp"

namespace browser {

platform::PrinterStatus PaperPrinter::Open() {
  return page::PrinterOff() ? platform::PrinterStatus::kUnavailable : platform::PrinterStatus::kOk;
}

platform::PrinterStatus PaperPrinter::WriteByte(std::uint8_t byte) {
  if (page::PrinterOff()) return platform::PrinterStatus::kNotReady;
  page::Print(byte);
  return platform::PrinterStatus::kOk;
}

}  // namespace browser
