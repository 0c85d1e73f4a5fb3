/*
 * Tries the sources of a printer name in order and stops at the first that is not empty.
 */
#include "common/printer_name.hpp"

#include <string_view>

namespace common {
namespace {

// Unset reads as empty; a string_view must not be built from null.
std::string_view Value(const char* text) { return text != nullptr ? text : ""; }

// A spooler destination may name an instance of a queue ("office/duplex"); the job
// goes to the queue.
std::string QueueOf(std::string_view destination) {
  // Without a slash, find gives npos and substr takes the whole name.
  return std::string(destination.substr(0, destination.find('/')));
}

}  // namespace

PrinterName ChoosePrinterName(
    const std::function<const char*(const char*)>& variable,
    const std::function<std::optional<std::string>()>& default_destination) {
  using Kind = PrinterName::Kind;
  const std::string_view named = Value(variable("NUMINO_PRINTER"));
  if (named.starts_with('/')) return {Kind::kDevice, std::string(named)};
  if (!named.empty()) return {Kind::kSpooler, std::string(named)};
  for (const char* name : {"LPDEST", "PRINTER"}) {
    const std::string queue = QueueOf(Value(variable(name)));
    // A value such as "/duplex" leaves no queue, so the next source is tried.
    if (!queue.empty()) return {Kind::kSpooler, queue};
  }
  if (const auto destination = default_destination(); destination && !destination->empty()) {
    return {Kind::kSpooler, QueueOf(*destination)};
  }
  return {Kind::kDevice, kDefaultPrinterPath};
}

}  // namespace common
