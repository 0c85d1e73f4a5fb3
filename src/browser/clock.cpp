// The time of day by the browser's local clock, to the hundredth.
#include "platform/clock.hpp"

#include "browser/page.hpp"

namespace platform {

TimeOfDayParts LocalTimeOfDay() {
  const auto ms = static_cast<long long>(browser::page::LocalMillisecondsOfDay());
  const long long hundredths = ms / 10;
  return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
          static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

}  // namespace platform
