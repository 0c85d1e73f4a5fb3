#include "browser/page_display.hpp"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "browser/page.hpp"

namespace browser {

void PageDisplay::Present(pc::Frame& frame) {
  // The page paints every frame whole: the scrolls are no help to a canvas.
  frame.scrolls.clear();
  const Status status{frame.key_wait == pc::KeyWait::kKey, frame.key_wait == pc::KeyWait::kPause,
                      frame.printer_echo};
  if (!status_sent_ || status != status_) {
    page::State(status.waiting, status.paused, status.printer_echo);
    status_ = status;
    status_sent_ = true;
  }
  // The cells are code and attribute pairs row by row, as the page takes them.
  static_assert(sizeof(pc::Cell) == 2 && offsetof(pc::Cell, attr) == 1);
  static_assert(sizeof(frame.cells) == sizeof(cells_));
  static_assert(std::is_trivially_copyable_v<decltype(frame.cells)>);
  const bool changed = std::memcmp(cells_.data(), &frame.cells, sizeof(cells_)) != 0;
  if (changed) std::memcpy(cells_.data(), &frame.cells, sizeof(cells_));
  const Marks marks{frame.cursor_row, frame.cursor_col, frame.cursor_visible,
                    frame.cursor_shape == pc::CursorShape::kHalfBlock, frame.border};
  if (!changed && marks == marks_) return;
  marks_ = marks;
  page::Present(cells_, marks.cursor_row, marks.cursor_col, marks.cursor_visible,
                marks.block_cursor, marks.border);
}

void PageDisplay::Bell() { page::Bell(); }

}  // namespace browser
