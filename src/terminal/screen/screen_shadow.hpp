#pragma once
// What the terminal is known to show and draw with: its size, the view of the 80x25 text
// on it, the text's cells (each where it is known), the border around them, the pen, the
// cursor and its modes, or the notice a too-small terminal shows. After a resize or a
// stop it is unknown ("forgotten"), and the next frame draws everything again. Plain data
// with the terminal's own rules (how the cursor wraps, how a scroll moves rows); what a
// frame needs to be drawn is the rasterizer's.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/frame.hpp"

namespace terminal {

// The fewest terminal rows that show the text through a view.
inline constexpr int kMinRows = 12;

// The first text row a view of `height` rows shows: row 1 while the cursor is on the
// view's last row or above, else the view ends at the cursor's row.
constexpr int ViewTop(int height, int cursor_row) {
  return cursor_row <= height ? 1 : cursor_row - height + 1;
}

struct TerminalSize {
  int rows = pc::kScreenRows;
  int cols = pc::kScreenCols;
};

// The SGR state the terminal draws with. Colours are PC colour numbers 0-15 (cells have
// backgrounds 0-7; the border may be any of the sixteen).
struct Pen {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// A place on the terminal, in text rows and columns (the view's top is the terminal's
// first row).
struct Position {
  int row = 1;
  int col = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

// The cells are kept apart from what is known of them, so that a row the terminal already
// shows is found by one comparison. A copy is cheap, so a frame can be drawn two ways and
// the shorter kept.
using RowCells = std::array<pc::Cell, pc::kScreenCols>;
using RowKnown = std::bitset<pc::kScreenCols>;

struct ScreenShadow {
  // One row of it, with the pen and cursor, for trying ways of drawing that row.
  struct Row {
    RowCells cells;
    RowKnown known;
    bool right_border_known;
    std::optional<Pen> pen;
    std::optional<Position> cursor;
  };

  // A terminal of `now`'s size that may show anything.
  void Resize(TerminalSize now);
  // The terminal may show anything: after a resize, a stop, or a view that moved.
  void Forget();
  bool TooSmall() const { return size.rows < kMinRows || size.cols < pc::kScreenCols; }
  int ViewBottom() const { return view_top + std::min(size.rows, pc::kScreenRows) - 1; }
  // The view shows the text from row `top` on; a view that moves shows nothing known.
  void MoveView(int top);
  // The border's colour; a new one is drawn again.
  void NoteBorder(std::uint8_t colour);

  // The terminal printed `cell` at `at` (with the cursor there). Inline: once a cell drawn.
  void Put(Position at, pc::Cell cell) {
    cells[pc::ScreenIndex(at.row)][pc::ScreenIndex(at.col)] = cell;
    known[pc::ScreenIndex(at.row)].set(pc::ScreenIndex(at.col));
    AdvanceCursor(1);
  }
  // The cursor moved right by printing `columns` cells. After the text's last column or
  // the terminal's it waits in the deferred-wrap state that terminals treat differently:
  // unknown, so that the next write positions it explicitly.
  void AdvanceCursor(int columns) {
    if (!cursor) return;
    const int from = cursor->col;
    cursor->col += columns;
    const int last = cursor->col - 1;
    if (last >= size.cols || (from <= pc::kScreenCols && last >= pc::kScreenCols)) cursor.reset();
  }
  // Columns from_col..80 of the row hold `blank`, known.
  void FillRow(int row, int from_col, pc::Cell blank);
  // The terminal scrolled rows top..bottom up by `count`, border columns included. The
  // rows that came in are `fill` when it says which (their border then known where
  // `border_filled`), else unknown.
  void Scroll(const pc::BandScroll& band, std::optional<pc::Cell> fill, bool border_filled);
  bool Known(int row, int col) const { return known[pc::ScreenIndex(row)][pc::ScreenIndex(col)]; }
  pc::Cell At(int row, int col) const { return cells[pc::ScreenIndex(row)][pc::ScreenIndex(col)]; }
  Row SaveRow(int row) const;
  void RestoreRow(int row, const Row& saved);

  TerminalSize size;
  int view_top = 1;         // the text row on the terminal's first row
  bool repaint_all = true;  // the next frame draws every cell and the border
  std::string notice;       // the notice's lines a too-small terminal shows, or empty
  std::array<RowCells, pc::kScreenRows> cells{};
  std::array<RowKnown, pc::kScreenRows> known{};
  std::uint8_t border = 0;                                 // the colour the flags below mean
  std::array<bool, pc::kScreenRows> right_border_known{};  // columns 81.. of rows 1-25
  bool lower_border_known = false;                         // rows 26..
  std::optional<Pen> pen;          // unknown: the next SGR starts with a reset
  std::optional<Position> cursor;  // unknown after the last column (deferred wrap)
  std::optional<bool> cursor_shown;
  std::optional<pc::CursorShape> shape;
};

}  // namespace terminal
