#include "console/text_screen.hpp"

#include <algorithm>
#include <string>

#include "console/error_codes.hpp"

namespace console {

namespace {

constexpr int kLastRow = pc::kScreenRows;
constexpr int kLastCol = pc::kScreenCols;
constexpr int kPastRightEdge = kLastCol + 1;
constexpr std::uint8_t kSpace = ' ';
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr int kFunctionKeys = 10;
constexpr int kFunctionKeyWidth = kLastCol / kFunctionKeys;

void Require(bool in_range) {
  if (!in_range) throw ServiceFailure{ErrorCode::kIllegalFunctionCall};
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool OmittedOrInRange(std::optional<int> value, int low, int high) {
  return !value || InRange(*value, low, high);
}

}  // namespace

TextScreen::TextScreen() { PlaceCursor(1, 1); }

std::uint8_t TextScreen::attribute() const {
  const int blink = foreground_ >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((background_ % 8) << 4) | (foreground_ % 16));
}

void TextScreen::SetColors(std::optional<int> foreground, std::optional<int> background,
                           std::optional<int> border) {
  Require(foreground || background || border);
  Require(OmittedOrInRange(foreground, 0, 31));
  Require(OmittedOrInRange(background, 0, 15));
  Require(OmittedOrInRange(border, 0, 15));
  foreground_ = foreground.value_or(foreground_);
  background_ = background.value_or(background_);
  frame_.border = static_cast<std::uint8_t>(border.value_or(frame_.border));
}

void TextScreen::ClearScreen(std::optional<int> scope) {
  Require(!scope || *scope == 0);
  const int first = scope ? 1 : top_;
  const int last = scope ? kLastRow : bottom_;
  for (int row = first; row <= last; ++row) ClearRow(row);
  if (function_key_line_) {
    DrawFunctionKeyLine();
  } else {
    ClearRow(kLastRow);
  }
  PlaceCursor(top_, 1);
}

void TextScreen::MoveCursor(std::optional<int> row, std::optional<int> column) {
  Require(!row || InRange(*row, top_, bottom_) || *row == kLastRow);
  Require(OmittedOrInRange(column, 1, kLastCol));
  // Leaving the state past the right edge without a column keeps the cursor where its
  // mark stands, on column 80.
  PlaceCursor(row.value_or(row_), column.value_or(std::min(col_, kLastCol)));
}

void TextScreen::SetPrintWindow(int top, int bottom) {
  Require(1 <= top && top <= bottom && bottom <= kLastRow);
  top_ = top;
  bottom_ = bottom;
  PlaceCursor(top_, 1);
}

void TextScreen::PrintText(std::string_view text, bool line_end) {
  const int room = kLastCol - (col_ - 1);
  if (std::ssize(text) > room && col_ != 1) LineEnd();
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    PutOnScreen(ch);
    Echo(ch);
  }
  ToPlain(text);
  if (line_end) LineEnd();
}

void TextScreen::ConsoleWrite(std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == kCarriageReturn) {
      PlaceCursor(row_, 1);
    } else if (ch == kLineFeed) {
      TeletypeLineFeed();
    } else {
      TeletypeChar(ch);
    }
  }
  ToPlain(text);
}

void TextScreen::SetCursor(int row, int column) {
  Require(InRange(row, 1, kLastRow) && InRange(column, 1, kPastRightEdge));
  PlaceCursor(row, column);
}

void TextScreen::PutChar(std::uint8_t ch) { PutOnScreen(ch); }

void TextScreen::LineEnd() {
  AdvanceLine();
  OfferLineEnd();
}

void TextScreen::Echo(std::uint8_t ch) {
  if (sinks_.echo) sinks_.echo(ch);
}

void TextScreen::StreamText(std::string_view text) { ToPlain(text); }

void TextScreen::ShowCursor(bool visible, pc::CursorShape shape) {
  frame_.cursor_visible = visible;
  frame_.cursor_shape = shape;
}

// The frame shows the state past the right edge on column 80.
void TextScreen::PlaceCursor(int row, int col) {
  row_ = row;
  col_ = col;
  frame_.cursor_row = row;
  frame_.cursor_col = std::min(col, kLastCol);
}

// The row break past the right edge is part of writing, not a line end of the text,
// so it is not offered to the echo or the plain stream.
void TextScreen::PutOnScreen(std::uint8_t ch) {
  if (col_ == kPastRightEdge) AdvanceLine();
  frame_.at(row_, col_) = {ch, attribute()};
  PlaceCursor(row_, col_ + 1);
}

void TextScreen::AdvanceLine() {
  // Row 25 below the window counts as the window's bottom row, so the next line goes
  // back into the window.
  const int row = (row_ == kLastRow && kLastRow > bottom_) ? bottom_ : row_;
  if (row == bottom_) {
    ScrollWindow();
    PlaceCursor(row, 1);
  } else {
    PlaceCursor(row + 1, 1);
  }
}

void TextScreen::OfferLineEnd() {
  Echo(kCarriageReturn);
  ToPlain("\r\n");
}

void TextScreen::ToPlain(std::string_view bytes) {
  if (!sinks_.plain) return;
  for (const char c : bytes) sinks_.plain(static_cast<std::uint8_t>(c));
}

void TextScreen::ClearRow(int row) {
  for (int col = 1; col <= kLastCol; ++col) frame_.at(row, col) = {kSpace, attribute()};
}

// Each key gets an equal share of the row: its number at the start, then its label,
// which is empty in this program.
void TextScreen::DrawFunctionKeyLine() {
  ClearRow(kLastRow);
  for (int key = 1; key <= kFunctionKeys; ++key) {
    const std::string number = std::to_string(key);
    const int start = 1 + (key - 1) * kFunctionKeyWidth;
    for (std::size_t i = 0; i < number.size(); ++i) {
      frame_.at(kLastRow, start + static_cast<int>(i)).ch = static_cast<std::uint8_t>(number[i]);
    }
  }
}

void TextScreen::ScrollWindow() {
  ScrollUp(top_, bottom_, attribute());
  ++window_scrolls_;
}

void TextScreen::ScrollUp(int top, int bottom, std::uint8_t fill_attr) {
  for (int row = top; row < bottom; ++row) {
    frame_.cells[pc::ScreenIndex(row)] = frame_.cells[pc::ScreenIndex(row + 1)];
  }
  for (auto& cell : frame_.cells[pc::ScreenIndex(bottom)]) cell = {kSpace, fill_attr};
  frame_.NoteScroll(top, bottom);
}

// A teletype writes into the cell's existing colours and wraps only when the next
// character comes, so a CR LF right after column 80 leaves no empty row.
void TextScreen::TeletypeChar(std::uint8_t ch) {
  if (col_ == kPastRightEdge) {
    PlaceCursor(row_, 1);
    TeletypeLineFeed();
  }
  frame_.at(row_, col_).ch = ch;
  PlaceCursor(row_, col_ + 1);
}

// The row scrolled in takes the colours the cursor stands on, as the current colours
// play no part in this output.
void TextScreen::TeletypeLineFeed() {
  if (row_ < kLastRow) {
    PlaceCursor(row_ + 1, col_);
    return;
  }
  ScrollUp(1, kLastRow, frame_.at(kLastRow, std::min(col_, kLastCol)).attr);
}

}  // namespace console
