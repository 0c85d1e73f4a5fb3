/*
 * Sends bytes to the page's paper, asking about the off switch at opening and again before each
 * byte, since it can change midway.
 */
#include "browser/paper_printer.hpp"

#include "browser/page.hpp"

namespace browser {

pc::PrinterStatus PaperPrinter::Open() {
  return page::PrinterOff() ? pc::PrinterStatus::kUnavailable : pc::PrinterStatus::kOk;
}

pc::PrinterStatus PaperPrinter::WriteByte(std::uint8_t byte) {
  if (page::PrinterOff()) return pc::PrinterStatus::kNotReady;
  page::Print(byte);
  return pc::PrinterStatus::kOk;
}

}  // namespace browser
