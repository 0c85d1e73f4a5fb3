#include "terminal/session/clock.hpp"

#include <ctime>

namespace terminal {

pc::TimeOfDayParts LocalTimeOfDay() {
  timespec now{};
  tm local{};
  // Neither fails on a running system's own clock; midnight stands in if one ever did.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr)
    return {};
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace terminal
