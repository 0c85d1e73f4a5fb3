#include "console/random_source.hpp"

#include <bit>

namespace console {

void RandomSource::Seed(double value) {
  const auto pattern = std::bit_cast<std::uint64_t>(value);
  const auto low_word = static_cast<std::uint32_t>((pattern >> 32) & 0xFFFF);
  const auto high_word = static_cast<std::uint32_t>((pattern >> 48) & 0xFFFF);
  state_ = ((low_word ^ high_word) << 8) | (state_ & 0xFF);
}

float RandomSource::Next() {
  state_ = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(state_) * kMultiplier + kIncrement) % kModulus);
  // Exact: a 24-bit integer and a power of two both fit a single.
  return static_cast<float>(state_) / static_cast<float>(kModulus);
}

float TimeOfDaySeconds(const pc::TimeOfDayParts& time) {
  const long hundredths =
      ((time.hours * 60L + time.minutes) * 60L + time.seconds) * 100L + time.hundredths;
  // Below 2^24, so exact as a single; the single division rounds the quotient once.
  return static_cast<float>(hundredths) / 100.0f;
}

}  // namespace console
