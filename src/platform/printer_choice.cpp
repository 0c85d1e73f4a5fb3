/*
 * Settles which printer to use, then passes opening, writing and closing on to it. The choice is
 * made at the first Open and the device object is kept, so later changes to the environment have
 * no effect. One mutex is held through each call, so a close from another thread cannot cut into a
 * write.
 */
#include "platform/printer_choice.hpp"

#include <cups/cups.h>

#include <cstdlib>
#include <string_view>

#include "platform/spooler_printer.hpp"

namespace platform {
namespace {

// An unset variable reads as empty, since a string_view must not be built from a null pointer.
std::string_view Value(const char* text) { return text != nullptr ? text : ""; }

// A spooler destination may name an instance of a queue ("office/duplex"); the job
// goes to the queue.
std::string QueueOf(std::string_view destination) {
  // Without a slash, find gives npos and the whole name is kept; "/duplex" gives an empty name.
  return std::string(destination.substr(0, destination.find('/')));
}

}  // namespace

PrinterName ChoosePrinterName(const std::function<const char*(const char*)>& variable,
                              const std::function<std::optional<std::string>()>& default_destination) {
  using Kind = PrinterName::Kind;
  const std::string_view named = Value(variable("NUMINO_PRINTER"));
  if (named.starts_with('/')) return {Kind::kDevice, std::string(named)};
  if (!named.empty()) return {Kind::kSpooler, std::string(named)};
  for (const char* name : {"LPDEST", "PRINTER"}) {
    const std::string queue = QueueOf(Value(variable(name)));
    if (!queue.empty()) return {Kind::kSpooler, queue};
  }
  if (const auto destination = default_destination(); destination && !destination->empty()) {
    return {Kind::kSpooler, QueueOf(*destination)};
  }
  return {Kind::kDevice, kDefaultPrinterPath};
}

std::optional<std::string> SpoolerDefaultDestination(std::chrono::milliseconds timeout) {
  http_t* http = ConnectToSpooler(cupsServer(), ippPort(), cupsEncryption(), timeout);
  if (http == nullptr) return std::nullopt;
  std::optional<std::string> name;
  if (cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr)) {
    // Copies the name before cupsFreeDests releases it.
    name = dest->name;
    cupsFreeDests(1, dest);
  }
  httpClose(http);
  return name;
}

UsersPrinter::UsersPrinter(std::chrono::milliseconds timeout) : timeout_(timeout) {}

pc::PrinterStatus UsersPrinter::Open() {
  std::lock_guard lock(mutex_);
  if (closed_for_good_) return pc::PrinterStatus::kOk;
  if (!device_) {
    const PrinterName chosen = ChoosePrinterName(
        [](const char* name) { return std::getenv(name); },
        [this] { return SpoolerDefaultDestination(timeout_); });
    if (chosen.kind == PrinterName::Kind::kSpooler) {
      device_ = std::make_unique<SpoolerPrinter>(chosen.name, timeout_);
    } else {
      device_ = std::make_unique<CharacterDevicePrinter>(chosen.name, timeout_);
    }
  }
  return device_->Open();
}

pc::PrinterStatus UsersPrinter::WriteByte(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (closed_for_good_) return pc::PrinterStatus::kOk;
  // Before the first Open there is no device to write to.
  return device_ ? device_->WriteByte(byte) : pc::PrinterStatus::kUnavailable;
}

void UsersPrinter::Close() {
  std::lock_guard lock(mutex_);
  if (device_) device_->Close();
}

void UsersPrinter::CloseForGood() {
  std::lock_guard lock(mutex_);
  // Calls the device directly: this class's own Close would lock the same non-recursive mutex
  // again.
  if (device_) device_->Close();
  // Set under the same lock as the close, so no later Open can start the device again.
  closed_for_good_ = true;
}

}  // namespace platform
