/*
 * GetLocalTime's milliseconds are cut to hundredths, not rounded: 999 gives 99.
 */
#include "windows/clock.hpp"

#include <windows.h>

namespace windows {

pc::TimeOfDayParts LocalTimeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace windows
