#include "browser/page_display.hpp"

#include <cstddef>

#include "browser/page.hpp"

namespace browser {

void PageDisplay::Present(pc::Frame& frame) {
  std::size_t i = 0;
  for (const auto& row : frame.cells) {
    for (const pc::Cell& cell : row) {
      cells_[i++] = cell.ch;
      cells_[i++] = cell.attr;
    }
  }
  // The page paints every frame whole: the scrolls are no help to a canvas.
  frame.scrolls.clear();
  page::State(frame.key_wait == pc::KeyWait::kKey, frame.key_wait == pc::KeyWait::kPause,
              frame.printer_echo);
  page::Present(cells_, frame.cursor_row, frame.cursor_col, frame.cursor_visible,
                frame.cursor_shape == pc::CursorShape::kHalfBlock, frame.border);
}

void PageDisplay::Bell() { page::Bell(); }

}  // namespace browser
