/*
 * Tracks the screen by flagging what is known: cells may hold stale contents, which count only
 * where their known bit is set.
 */
#include "terminal/screen/screen_shadow.hpp"

namespace terminal {

void ScreenShadow::Resize(TerminalSize now) {
  size = now;
  Forget();
}

void ScreenShadow::Forget() {
  repaint_all = true;
  notice.clear();
  for (auto& row : known) row.reset();
  right_border_known.fill(false);
  lower_border_known = false;
  pen.reset();
  cursor.reset();
  cursor_shown.reset();
  shape.reset();
}

// A new top puts the text rows on other terminal rows, so nothing shown can be reused.
void ScreenShadow::MoveView(int top) {
  if (top == view_top) return;
  Forget();
  view_top = top;
}

void ScreenShadow::NoteBorder(std::uint8_t colour) {
  if (colour == border) return;
  right_border_known.fill(false);
  lower_border_known = false;
  border = colour;
}

void ScreenShadow::FillRow(int row, int from_col, pc::Cell blank) {
  auto& row_cells = cells[pc::ScreenIndex(row)];
  std::fill(row_cells.begin() + (from_col - 1), row_cells.end(), blank);
  // The OR keeps what was known left of from_col: 78 sets bits 77 to 79.
  known[pc::ScreenIndex(row)] |= RowKnown().set() << pc::ScreenIndex(from_col);
}

void ScreenShadow::Scroll(const pc::BandScroll& band, std::optional<pc::Cell> fill,
                          bool border_filled) {
  // Going downwards reads each source row before it is overwritten, given a positive count.
  // Scrolling rows 2 to 5 by 2, rows 2 and 3 take 4 and 5, which are then filled or unknown.
  for (int row = band.top; row <= band.bottom; ++row) {
    int from = row + band.count;
    bool moved = from <= band.bottom;
    if (moved) {
      cells[pc::ScreenIndex(row)] = cells[pc::ScreenIndex(from)];
      known[pc::ScreenIndex(row)] = known[pc::ScreenIndex(from)];
    } else if (fill) {
      FillRow(row, 1, *fill);
    } else {
      known[pc::ScreenIndex(row)].reset();
    }
    right_border_known[pc::ScreenIndex(row)] =
        moved ? right_border_known[pc::ScreenIndex(from)] : border_filled;
  }
}

ScreenShadow::Row ScreenShadow::SaveRow(int row) const {
  return Row{cells[pc::ScreenIndex(row)], known[pc::ScreenIndex(row)],
             right_border_known[pc::ScreenIndex(row)], pen, cursor};
}

// Brings back only what Row holds: changes to cursor_shown, shape or lower_border_known stay.
void ScreenShadow::RestoreRow(int row, const Row& saved) {
  cells[pc::ScreenIndex(row)] = saved.cells;
  known[pc::ScreenIndex(row)] = saved.known;
  right_border_known[pc::ScreenIndex(row)] = saved.right_border_known;
  pen = saved.pen;
  cursor = saved.cursor;
}

}  // namespace terminal
