#include "terminal/keys/wake_counter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace terminal {
namespace {

TEST(WakeCounterTest, AWaitForACountThatHasMovedOnReturnsAtOnce) {
  WakeCounter counter;
  const std::uint32_t seen = counter.Load();
  counter.Bump();
  counter.WaitWhile(seen);
  EXPECT_EQ(counter.Load(), seen + 1);
}

// Waiters sleeping on the counter all wake at the bump, and each bump is counted once;
// a bump that came between a waiter's load and its sleep is not lost.
TEST(WakeCounterTest, EveryWaiterWakesAtTheBumpAfterItsLoad) {
  WakeCounter counter;
  constexpr int kWaiters = 4, kRounds = 2000;
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&] {
      std::uint32_t seen = 0;
      for (int round = 0; round < kRounds; ++round) {
        counter.WaitWhile(seen);
        seen = counter.Load();
        woken.fetch_add(1);
        if (seen >= kRounds) break;
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) counter.Bump();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(counter.Load(), std::uint32_t{kRounds});
  EXPECT_GE(woken.load(), kWaiters);
}

}  // namespace
}  // namespace terminal
