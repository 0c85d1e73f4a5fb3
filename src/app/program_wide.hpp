#pragma once
// The program's variables. Every one is program-wide, the counters and limits of the
// loops included, and every number is a single-precision value, as the routines of
// the original were written: handlers take no arguments and keep no locals.
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

namespace app {

inline constexpr int kSlots = 16;  // indices 0-15; index 0 is never used

inline float PrinterEnabled = 0;
inline std::string PrinterAnswer;
inline std::string TitleKey;

inline float PoolSize = 0;
inline float PickCount = 0;
inline std::array<float, kSlots> DrawValues{};
inline std::array<std::string, kSlots> PickTexts{};
inline std::string ResultHeading;

// Loop counters, loop limits and intermediate values.
inline float RandomValue = 0;
inline float BannerRow = 0;
inline float DrawSlot = 0;
inline float DrawSlotLimit = 0;
inline float CompareSlot = 0;
inline float CompareSlotLimit = 0;
inline float RepeatFound = 0;
inline float TextSlot = 0;
inline float TextSlotLimit = 0;
inline float ShowPick = 0;
inline float ShowPickLimit = 0;
inline float MenuLine = 0;

// Back to the values at program start (for tests that run the program more than once).
void ResetProgramWide();

// An index from a program variable (a slot number, never negative): the nearest whole number.
inline std::size_t Index(float value) { return static_cast<std::size_t>(std::lround(value)); }

}  // namespace app
