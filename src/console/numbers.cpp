/*
 * Floors and formats numbers, cuts the tail off a text and compares texts; the functions share no
 * state and need no order.
 */
#include "console/numbers.hpp"

#include <cmath>

namespace console::numbers {

float WholePart(double x) { return static_cast<float>(std::floor(x)); }

std::string NumberText(float x) {
  // Halves round away from zero: 2.5 gives " 3".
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

bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

}  // namespace console::numbers
