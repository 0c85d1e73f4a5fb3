#pragma once
// The time of day by the browser's local clock, to the hundredth.
#include "pc/time_of_day.hpp"

namespace browser {

pc::TimeOfDayParts LocalTimeOfDay();

}  // namespace browser
