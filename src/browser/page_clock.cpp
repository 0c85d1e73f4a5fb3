/*
 * Splits the page's milliseconds since midnight into clock parts, dropping the last millisecond
 * digit.
 */
#include "browser/page_clock.hpp"

#include "browser/page.hpp"

namespace browser {

pc::TimeOfDayParts LocalTimeOfDay() {
  const auto ms = static_cast<long long>(page::LocalMillisecondsOfDay());
  const long long hundredths = ms / 10;
  // For example, 3723450 ms is 372345 hundredths: 1 hour, 2 minutes, 3 seconds and 45 hundredths.
  return {static_cast<int>(hundredths / 360000), static_cast<int>(hundredths / 6000 % 60),
          static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100)};
}

}  // namespace browser
