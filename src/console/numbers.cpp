#include "console/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace console::numbers {

float WholePart(double x) { return static_cast<float>(std::floor(x)); }

std::string NumberText(float x) {
  const long whole = std::lround(x);
  std::string text = whole < 0 ? "-" : " ";
  text += std::to_string(whole < 0 ? -whole : whole);
  return text;
}

std::string RightText(std::string_view t, int n) {
  if (n <= 0) return {};
  const auto count = static_cast<std::size_t>(n);
  return std::string(count >= t.size() ? t : t.substr(t.size() - count));
}

bool TextEquals(std::string_view a, std::string_view b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    if (static_cast<std::uint8_t>(a[i]) != static_cast<std::uint8_t>(b[i])) return false;
  }
  return a.size() == b.size();
}

}  // namespace console::numbers
