#pragma once
// What the screen should look like: the 25x80 cells of the PC text screen, its cursor
// mark and its border colour, plus the band scrolls made since the terminal last saw it.
// The console's text screen owns one; the renderer brings the terminal up to date with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// The array index of a 1-based screen row or column (never below 1).
constexpr std::size_t ScreenIndex(int one_based) { return static_cast<std::size_t>(one_based - 1); }

struct Cell {
  std::uint8_t ch = ' ';     // code page 437 code
  std::uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t {
  kUnderline,  // overwrite mode
  kHalfBlock,  // insert mode (a full block where the terminal has no half block)
};

// The rows top..bottom (screen rows, 1-based, inclusive) moved up by `count`; the rows
// that came in at the bottom are blank. Only a hint: the renderer may use the
// terminal's own scrolling for it, and repaints whatever still differs afterwards.
struct BandScroll {
  int top = 1;
  int bottom = kScreenRows;
  int count = 1;
  friend bool operator==(const BandScroll&, const BandScroll&) = default;
};

// What the program waits for while a frame is shown: nothing (it is running), a key, or
// the key that ends a pause. Only a display that cannot show the screen needs it.
enum class KeyWait : std::uint8_t { kNone, kKey, kPause };

struct Frame {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};  // [row-1][col-1]
  // Screen coordinates, 1-based. The column is 1..80: the text screen's state past the
  // right edge (column 81) shows its mark on column 80.
  int cursor_row = 1;
  int cursor_col = 1;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::kUnderline;
  std::uint8_t border = 0;  // colour 0-15 of the area around the 80x25 text
  KeyWait key_wait = KeyWait::kNone;
  // Whatever reaches the screen goes to the printer too (Ctrl+PrtSc): for a display that
  // tells the user so outside the 80x25 text.
  bool printer_echo = false;
  // Scrolls since the last Present, oldest first, consecutive ones of one band merged.
  std::vector<BandScroll> scrolls;

  Cell& at(int row, int col) { return cells[ScreenIndex(row)][ScreenIndex(col)]; }
  const Cell& at(int row, int col) const { return cells[ScreenIndex(row)][ScreenIndex(col)]; }
  void NoteScroll(int top, int bottom, int count = 1) {
    if (!scrolls.empty() && scrolls.back().top == top && scrolls.back().bottom == bottom) {
      scrolls.back().count += count;
    } else {
      scrolls.push_back({top, bottom, count});
    }
  }
};

}  // namespace pc
