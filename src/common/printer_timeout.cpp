#include "common/printer_timeout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/environment.hpp"

namespace common {
namespace {

constexpr const char* kTimeoutVariable = "NUMINO_PRINTER_TIMEOUT";
// A day at most: beyond that the figure is a typing error, not a wish.
constexpr double kLongestTimeoutSeconds = 86400;

// The variable's seconds; nullopt when it is set to something else.
std::optional<std::chrono::milliseconds> TimeoutOf(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultPrinterTimeout;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestTimeoutSeconds) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

// The value as the complaint shows it: printable ASCII, the rest as \xHH, at most 40 bytes.
std::string Shown(std::string_view value) {
  constexpr std::size_t kLongest = 40;
  std::string shown;
  for (const char c : value.substr(0, kLongest)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  if (value.size() > kLongest) shown += "...";
  return shown;
}

}  // namespace

std::chrono::milliseconds PrinterTimeoutFromEnvironment() {
  return TimeoutOf(EnvironmentValue(kTimeoutVariable)).value_or(kDefaultPrinterTimeout);
}

std::string PrinterTimeoutComplaint() {
  const char* text = EnvironmentValue(kTimeoutVariable);
  if (TimeoutOf(text)) return {};
  return std::string("numino: ") + kTimeoutVariable + "='" + Shown(text) +
         "' is not a number of seconds; using " +
         std::to_string(kDefaultPrinterTimeout.count() / 1000) + "\n";
}

}  // namespace common
