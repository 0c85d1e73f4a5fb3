/*
 * Copies a frame to the console by comparing it with shown_, the cells last prepared for output,
 * and writing the whole text area if one differs. The border, cursor position and cursor look are
 * each remembered too, so an unchanged frame makes no console calls. NoteResize may come from
 * another thread; its atomic flag is taken up by the next Present.
 */
#include "windows/console_screen.hpp"

#include <cerrno>
#include <vector>

#include "common/cp437.hpp"

namespace windows {

namespace {

CHAR_INFO CellOf(const pc::Cell& cell) {
  CHAR_INFO out{};
  const char32_t glyph = cell.ch == 0 ? U' ' : common::Cp437ToUnicode(cell.ch);
  out.Char.UnicodeChar = static_cast<WCHAR>(glyph);
  // Attribute 0x9E goes out as 0x1E: the colours stay and bit 7 is dropped.
  out.Attributes = static_cast<WORD>(cell.attr & 0x7F);
  return out;
}

bool SameCell(const CHAR_INFO& a, const CHAR_INFO& b) {
  return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

}  // namespace

// Two of sixteen lines are 12.5 percent, cut to 12; the lower half is 50.
DWORD CursorSizeOf(pc::CursorShape shape) {
  // The PC's underline is its cell's last two of sixteen scan lines; the insert
  // cursor its lower half.
  return shape == pc::CursorShape::kHalfBlock ? 50 : 12;
}

void ConsoleScreen::Present(pc::Frame& frame) {
  frame.scrolls.clear();
  // The exchange clears the request as it reads it, so a resize that arrives during this call is
  // kept for the next frame.
  const bool resized = resized_.exchange(false, std::memory_order_acq_rel);
  if (resized || border_ != frame.border) PaintBorder(frame.border);
  // Until one write has succeeded, each frame is written even if its cells match shown_.
  bool changed = !painted_ || resized;
  for (int row = 1; row <= pc::kScreenRows; ++row) {
    for (int col = 1; col <= pc::kScreenCols; ++col) {
      const CHAR_INFO cell = CellOf(frame.at(row, col));
      CHAR_INFO& shown = shown_[pc::ScreenIndex(row) * pc::kScreenCols + pc::ScreenIndex(col)];
      if (!SameCell(cell, shown)) {
        shown = cell;
        changed = true;
      }
    }
  }
  if (changed) {
    SMALL_RECT area{0, 0, pc::kScreenCols - 1, pc::kScreenRows - 1};
    if (WriteConsoleOutputW(output_, shown_.data(), COORD{pc::kScreenCols, pc::kScreenRows},
                            COORD{0, 0}, &area) == 0) {
      // The first failure is the one kept; later ones do not replace it.
      if (write_error_ == 0) write_error_ = EIO;
    } else {
      painted_ = true;
    }
  }
  PlaceCursor(frame);
}

// Whatever of the buffer lies outside the 80x25 text, in the border colour.
void ConsoleScreen::PaintBorder(std::uint8_t colour) {
  border_ = colour;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output_, &info) == 0) return;
  // Spaces show only their background, so the colour goes into bits 4 to 6: colour 1 gives 0x10.
  const WORD attribute = static_cast<WORD>((colour & 0x07) << 4);
  const SHORT width = info.dwSize.X;
  const SHORT height = info.dwSize.Y;
  DWORD written = 0;
  for (SHORT row = 0; row < height; ++row) {
    // In a buffer 100 wide, rows 0 to 24 are filled from column 80 for 20 cells, and the rows
    // below from column 0 for 100.
    const SHORT from = row < pc::kScreenRows ? SHORT{pc::kScreenCols} : SHORT{0};
    if (from >= width) continue;
    const auto length = static_cast<DWORD>(width - from);
    FillConsoleOutputCharacterW(output_, L' ', length, COORD{from, row}, &written);
    FillConsoleOutputAttribute(output_, attribute, length, COORD{from, row}, &written);
  }
}

void ConsoleScreen::PlaceCursor(const pc::Frame& frame) {
  const CONSOLE_CURSOR_INFO wanted{CursorSizeOf(frame.cursor_shape),
                                   frame.cursor_visible ? TRUE : FALSE};
  // The frame counts rows and columns from 1, the console from 0.
  const COORD at{static_cast<SHORT>(frame.cursor_col - 1),
                 static_cast<SHORT>(frame.cursor_row - 1)};
  if (at.X != cursor_at_.X || at.Y != cursor_at_.Y) {
    SetConsoleCursorPosition(output_, at);
    cursor_at_ = at;
  }
  if (!cursor_info_ || cursor_info_->dwSize != wanted.dwSize ||
      cursor_info_->bVisible != wanted.bVisible) {
    SetConsoleCursorInfo(output_, &wanted);
    cursor_info_ = wanted;
  }
}

void ConsoleScreen::Bell() {
  DWORD written = 0;
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

}  // namespace windows
