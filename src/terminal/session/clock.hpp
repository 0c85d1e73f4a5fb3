#pragma once
// The time of day from the system's local clock.
#include "pc/time_of_day.hpp"

namespace terminal {

pc::TimeOfDayParts LocalTimeOfDay();

}  // namespace terminal
