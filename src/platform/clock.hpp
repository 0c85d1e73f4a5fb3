#pragma once
// The local time of day, as the PC's clock reports it: hours, minutes, seconds and
// hundredths of a second.

namespace platform {

struct TimeOfDayParts {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

TimeOfDayParts LocalTimeOfDay();

}  // namespace platform
