#pragma once
// The number and text operations of the program: the draws turn random values into pick
// texts with them, the menu compares the printer answer. Pure.
#include <string>
#include <string_view>

namespace console::numbers {

// The greatest whole number not above x.
float WholePart(double x);
// A sign character (space, or "-") and the digits of a whole number.
std::string NumberText(float x);
// The last n characters of t (all of t when n is at least its length).
std::string RightText(std::string_view t, int n);
// Equal length and equal codes.
bool TextEquals(std::string_view a, std::string_view b);

}  // namespace console::numbers
