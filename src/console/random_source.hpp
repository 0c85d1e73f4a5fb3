#pragma once
// The program-wide 24-bit random generator and its seeding from the time of day. All of
// it is exact: a given time of day at start-up always gives the same picks.
#include <cstdint>

#include "pc/time_of_day.hpp"

namespace console {

class RandomSource {
 public:
  static constexpr std::uint32_t kInitialState = 0x50000;
  static constexpr std::uint32_t kMultiplier = 0xFD43FD;
  static constexpr std::uint32_t kIncrement = 0xC39EC3;
  static constexpr std::uint32_t kModulus = 1u << 24;

  explicit RandomSource(std::uint32_t state = kInitialState) : state_(state % kModulus) {}

  // Bits 8-23 of the state become the XOR of the two upper 16-bit words of the
  // double's bit pattern; bits 0-7 stay; the generator is not stepped.
  void Seed(double value);
  // One step; the new state over 2^24, exactly, in [0, 1).
  float Next();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = kInitialState;
};

// Seconds since midnight in hundredths, as the nearest single.
float TimeOfDaySeconds(const pc::TimeOfDayParts& time);

}  // namespace console
