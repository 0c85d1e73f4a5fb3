#pragma once
// A row of the console's text screen as text, for the console services' tests.
#include <string>

#include "console/text_screen.hpp"
#include "pc/frame.hpp"

inline std::string RowText(const console::TextScreen& screen, int row) {
  std::string text;
  for (int col = 1; col <= pc::kScreenCols; ++col) {
    text.push_back(static_cast<char>(screen.cell(row, col).ch));
  }
  return text;
}
