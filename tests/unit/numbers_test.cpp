#include "console/numbers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace console::numbers {
namespace {

TEST(NumberText, SignAndDigits) {
  const std::pair<float, const char*> cases[] = {
      {101, " 101"}, {1998, " 1998"}, {19998, " 19998"}, {0, " 0"}, {107, " 107"}, {-5, "-5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text);
}

TEST(RightText, LastCharacters) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {" 146", 2, "46"}, {" 1001", 3, "001"}, {" 10001", 4, "0001"}, {" 107", 2, "07"},
      {"abcd", 4, "abcd"}, {"abcd", 9, "abcd"}, {"abcd", 0, ""},
  };
  for (const auto& [text, count, expected] : cases) {
    EXPECT_EQ(RightText(text, count), expected) << text << " " << count;
  }
}

TEST(WholePart, TowardsMinusInfinity) {
  EXPECT_EQ(WholePart(2.999), 2.0f);
  EXPECT_EQ(WholePart(-0.5), -1.0f);
  EXPECT_EQ(WholePart(7.0), 7.0f);
}

struct EqualsCase {
  std::string a;
  std::string b;
  bool equal;
};

TEST(TextEquals, SameLengthAndSameCodes) {
  const EqualsCase cases[] = {
      {"Y", "Y", true},       {"Y", "y", false},          {"Y", "Y ", false},
      {"", "", true},         {"", "Y", false},           {"AB", "A", false},
      {"\xFF", "\xFF", true}, {"\xFF", "\x7F", false},    {"\x80" "A", "\x80" "A", true},
      {"\x80", "\x01", false}, {std::string(1, '\0'), "", false},
  };
  for (const EqualsCase& c : cases) {
    EXPECT_EQ(TextEquals(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(TextEquals(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

}  // namespace
}  // namespace console::numbers
