#pragma once
// Small text helpers the tests share.
#include <string>

// The text without its trailing spaces.
inline std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// `count` letters from `first` on, round the alphabet: distinct neighbours, so a
// misplaced break shows which character moved.
inline std::string Letters(int count, char first) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(first + i % 26);
  return text;
}
