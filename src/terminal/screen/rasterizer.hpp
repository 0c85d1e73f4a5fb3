#pragma once
// Turns a Frame into the bytes that bring a terminal from what it shows (a ScreenShadow,
// brought up to date with them) to that frame: only the cells that changed, runs of
// blanks erased where the terminal erases in the current colours, the terminal's own
// scrolling for band scrolls, the 80x25 text at the top left with the border colour
// around it on a larger terminal. A terminal of 80 columns and fewer rows shows a view of
// its own height that follows the cursor; only below 80 columns or kMinRows rows does a
// centred notice stand in for the text. Each frame is one synchronized update with the
// cursor hidden while drawing. Pure: no I/O, no clock, nothing global.
#include <array>
#include <bitset>
#include <string>
#include <string_view>

#include "pc/frame.hpp"
#include "terminal/screen/screen_shadow.hpp"
#include "terminal/screen/terminal_capabilities.hpp"

namespace terminal {

class Rasterizer {
 public:
  explicit Rasterizer(TerminalCapabilities caps);

  // One frame's bytes; nothing at all when the terminal already shows the frame. The
  // frame's scroll hints are taken: they tell what moved since the frame before.
  std::string Draw(pc::Frame& frame, ScreenShadow& shown) const;
  // The last frame before the program ends: the cursor shown at the frame's cursor,
  // colours and cursor shape back to the terminal's defaults. Where the notice stands in
  // for the text, the frame's rows from the first that holds text to the cursor's row
  // are written out as lines instead, so that the end screen is not lost.
  std::string Finish(pc::Frame& frame, ScreenShadow& shown) const;

  const TerminalCapabilities& caps() const { return caps_; }

 private:
  class Pass;

  TerminalCapabilities caps_;
  // Each code's glyph on this terminal, and which glyphs are a space: looked up for
  // every cell of every frame.
  std::array<std::string_view, 256> glyphs_{};
  std::bitset<256> space_glyphs_;
};

}  // namespace terminal
