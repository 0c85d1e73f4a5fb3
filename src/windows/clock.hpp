#pragma once
// The time of day from Windows' local clock, to the hundredth.
#include "pc/time_of_day.hpp"

namespace windows {

pc::TimeOfDayParts LocalTimeOfDay();

}  // namespace windows
