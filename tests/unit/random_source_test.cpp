/*
 * Checks the 24-bit state behind RandomSource: how Seed sets it from the time of day, how Next
 * steps it and turns it into a float, and that it runs through its full period.
 */
#include "console/random_source.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace console {
namespace {

struct SeedCase {
  pc::TimeOfDayParts time;
  std::uint32_t state;
};

TEST(RandomSource, SeedFromTheTimeOfDay) {
  const SeedCase cases[] = {
      {{12, 0, 0, 0}, 0x58E500},  // 43200: pattern 40E5180000000000
      {{12, 0, 0, 1}, 0x58E500},  // a different single, the same state
      {{12, 0, 0, 3}, 0x58E400},
      {{0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    RandomSource source;
    source.Seed(static_cast<double>(TimeOfDaySeconds(c.time)));
    EXPECT_EQ(source.state(), c.state)
        << c.time.hours << ":" << c.time.seconds << "." << c.time.hundredths;
  }
  EXPECT_NE(TimeOfDaySeconds({12, 0, 0, 0}), TimeOfDaySeconds({12, 0, 0, 1}));
  // Singles of this size lie 1/128 apart, so .99 is stored as .9921875.
  EXPECT_EQ(TimeOfDaySeconds({23, 59, 59, 99}), 86399.9921875f);
}

TEST(RandomSource, InitialStateAndFirstStep) {
  RandomSource source;
  EXPECT_EQ(source.state(), 327680u);
  source.Seed(static_cast<double>(TimeOfDaySeconds({12, 0, 0, 0})));
  const float first = source.Next();
  EXPECT_EQ(source.state(), 0x8CEFC3u);
  // The result is the new state over 2^24: 0x8CEFC3 is 9236419.
  EXPECT_EQ(first, 9236419.0f / 16777216.0f);
}

TEST(RandomSource, SeedKeepsTheLowBits) {
  RandomSource source;
  source.Next();  // the state now has low bits set
  // Seed replaces only the bits above these eight, so the result depends on earlier draws.
  const std::uint32_t low = source.state() & 0xFF;
  source.Seed(43200.0);
  EXPECT_EQ(source.state(), 0x58E500u | low);
}

TEST(RandomSource, FullPeriodNeverGivesOne) {
  RandomSource source;
  std::uint32_t zeros = 0;
  const std::uint32_t start = source.state();
  for (std::uint32_t i = 0; i < (1u << 24); ++i) {
    const float r = source.Next();
    ASSERT_LT(r, 1.0f);
    if (r == 0.0f) ++zeros;
    if (i + 1 < (1u << 24)) {
      ASSERT_NE(source.state(), start) << "period shorter than 2^24";
    }
  }
  EXPECT_EQ(source.state(), start);
  // A full period meets each state once, including the single state that gives zero.
  EXPECT_EQ(zeros, 1u);
}

}  // namespace
}  // namespace console
