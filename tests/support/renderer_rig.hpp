// The program's rasterizer drawing straight into a terminal emulator of a given size
// against its shadow of what the emulator shows (no pseudo-terminal, no thread, no
// writer), and the oracle of what the emulator must then show: the
// frame's cells with their glyphs, colours and blink, the border colour around them, the cursor; or
// the notice when the terminal is too small. The renderer's unit tests and the frame fuzzer share
// both; the renderer's own tests (its size and its writes) use the emulator alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "emulator.hpp"
#include "pc/frame.hpp"
#include "terminal/screen/rasterizer.hpp"
#include "terminal/screen/screen_shadow.hpp"

namespace emulator {

// A rasterizer and its shadow with their terminal. The emulator stands in for a terminal with or
// without erases in the current colours, as the capabilities say (libvterm itself always fills
// erased cells with the pen's background: without bce the pen is reset around each erase).
class RendererRig {
 public:
  RendererRig(int rows_in, int cols_in, terminal::TerminalCapabilities caps_in);

  // Each returns the bytes the step cost, fed to the emulator.
  std::string Present(pc::Frame& frame);
  std::string Finish(pc::Frame& frame);
  // The terminal took a new size (or was drawn on by another program): what it shows is
  // forgotten, as the renderer forgets it when told of a resize.
  void Resize(int rows_now, int cols_now);

  // The first rule the output broke so far, or empty: nothing is erased while the pen
  // blinks (erased cells blink on some terminals and not on others). A scroll may come
  // with any pen: rows it brings in are known only when the pen was set for them, never
  // blinking, and else are drawn again, which the cell check sees (libvterm fills them
  // with the whole pen, blink included).
  const std::string& broken_rule() const { return broken_rule_; }

  int rows;
  int cols;
  Screen screen;
  const terminal::TerminalCapabilities caps;
  terminal::Rasterizer rasterizer;
  terminal::ScreenShadow shown;

 private:
  void Feed(std::string_view bytes);

  std::string broken_rule_;
  std::uint64_t fed_ = 0;
};

// Every code and every attribute somewhere on the screen, shifted by `seed`.
pc::Frame PatternFrame(int seed);

// What a terminal of `rows` x `cols` shows of the 80x25 screen: all of it, a view of its
// own height that follows the cursor (80 columns, 12 to 24 rows), or the notice.
enum class Shows { kEverything, kView, kNotice };
Shows WhatFits(int rows, int cols);
// The frame's row the terminal's first row shows: 1, or in a view of fewer than 25 rows
// the row that puts the cursor's row last once the cursor is below the view's height.
int FirstRowShown(int rows, const pc::Frame& frame);

// The glyph, foreground and background the emulator must show for a cell of the frame.
char32_t ExpectedGlyph(std::uint8_t code, const terminal::TerminalCapabilities& caps);
// PC colours as the emulator reports them (kDefaultColour without colours; on the Linux
// console the bright half of the foreground as bold).
Cell ExpectedColours(int pc_fg, int pc_bg, const terminal::TerminalCapabilities& caps);

// Empty when the emulator shows `frame` as the renderer promises for the terminal's size:
// every cell of the frame (or of the view's rows) at the top left and the border colour
// around them, or the notice asking for a larger terminal. Else the first few differences.
std::string FrameDifferences(const RendererRig& rig, const pc::Frame& frame);
// Empty when, after the last frame on a terminal too small for the text, the emulator
// shows the end screen as lines: the frame's rows from the first that holds text to the
// cursor's row, without their trailing blanks, wrapped at the terminal's width and
// scrolled as a terminal scrolls them; the cursor on the line after them.
std::string EndLinesDifferences(const RendererRig& rig, const pc::Frame& frame);
// Empty when the cursor is where, as and whether the frame wants it.
std::string CursorDifferences(const RendererRig& rig, const pc::Frame& frame);

}  // namespace emulator
