#include "common/printer_timeout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/environment.hpp"

namespace common {

std::chrono::milliseconds PrinterTimeoutFromEnvironment() {
  const char* text = EnvironmentValue("NUMINO_PRINTER_TIMEOUT");
  if (text == nullptr || *text == '\0') return kDefaultPrinterTimeout;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // A day at most: beyond that the figure is a typing error, not a wish.
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
    return kDefaultPrinterTimeout;
  }
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

}  // namespace common
