#include "terminal/session/clock.hpp"

#include <ctime>

namespace terminal {

pc::TimeOfDayParts LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace terminal
