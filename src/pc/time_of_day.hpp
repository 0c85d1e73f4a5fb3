#pragma once
// The local time of day, as the PC's clock reports it: hours, minutes, seconds and
// hundredths of a second. Each platform gives the console a function that reads it.
#include <functional>

namespace pc {

struct TimeOfDayParts {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

using Clock = std::function<TimeOfDayParts()>;

}  // namespace pc
