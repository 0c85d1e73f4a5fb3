/*
 * Checks number-to-text conversion, cutting characters from the end of a text, and rounding down.
 */
#include "console/numbers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace console::numbers {
namespace {

TEST(NumberText, SignAndDigits) {
  // Zero and positive numbers begin with a space where a minus would stand.
  const std::pair<float, const char*> cases[] = {
      {101, " 101"}, {1998, " 1998"}, {19998, " 19998"}, {0, " 0"}, {107, " 107"}, {-5, "-5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text);
}

TEST(RightText, LastCharacters) {
  // A count beyond the length gives the whole text, 0 gives none.
  const std::tuple<const char*, int, const char*> cases[] = {
      {" 146", 2, "46"},   {" 1001", 3, "001"}, {" 10001", 4, "0001"}, {" 107", 2, "07"},
      {"abcd", 4, "abcd"}, {"abcd", 9, "abcd"}, {"abcd", 0, ""},
  };
  for (const auto& [text, count, expected] : cases) {
    EXPECT_EQ(RightText(text, count), expected) << text << " " << count;
  }
}

TEST(WholePart, TowardsMinusInfinity) {
  EXPECT_EQ(WholePart(2.999), 2.0f);
  // Merely dropping the fraction would give 0 here.
  EXPECT_EQ(WholePart(-0.5), -1.0f);
  EXPECT_EQ(WholePart(7.0), 7.0f);
}

}  // namespace
}  // namespace console::numbers
