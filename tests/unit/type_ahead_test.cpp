// The type-ahead queue: first in, first out, at most its capacity; a key typed while it
// is full is dropped, and a key taken makes room for one more.
#include "console/type_ahead.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace console {
namespace {

KeyCode Numbered(std::size_t n) {
  return KeyCode{.ch = static_cast<std::uint8_t>(n % 256), .scan = static_cast<BiosScan>(n / 256)};
}

TEST(TypeAheadQueueTest, KeepsTheFirstKeysUpToItsCapacityInOrder) {
  struct Case {
    std::size_t typed;
    std::size_t kept;
  };
  for (const Case c :
       {Case{0, 0}, Case{1, 1}, Case{TypeAheadQueue::kCapacity, TypeAheadQueue::kCapacity},
        Case{TypeAheadQueue::kCapacity + 5, TypeAheadQueue::kCapacity}}) {
    SCOPED_TRACE(c.typed);
    TypeAheadQueue queue;
    for (std::size_t i = 0; i < c.typed; ++i) EXPECT_EQ(queue.Push(Numbered(i)), i < c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) {
      const auto key = queue.Pop();
      ASSERT_TRUE(key.has_value());
      EXPECT_EQ(*key, Numbered(i));
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.Pop().has_value());
  }
}

TEST(TypeAheadQueueTest, AKeyTakenFromAFullQueueMakesRoomForOneMore) {
  TypeAheadQueue queue;
  for (std::size_t i = 0; i < TypeAheadQueue::kCapacity; ++i) ASSERT_TRUE(queue.Push(Numbered(i)));
  EXPECT_FALSE(queue.Push(Numbered(1000)));
  EXPECT_EQ(queue.Pop(), Numbered(0));
  EXPECT_TRUE(queue.Push(Numbered(1001)));
  EXPECT_FALSE(queue.Push(Numbered(1002)));
  queue.Clear();
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace console
