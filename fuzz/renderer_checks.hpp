#pragma once
// The rules the renderer fuzz target holds the frame diff to, header-only like checks.hpp
// so that the unit test replaying the kept inputs runs the very same checks. Random
// changes to a frame (cells, runs, band scrolls with true and with false hints, the
// border, the cursor), presents, finishes, resizes and other programs' scribbles go
// through the program's renderer into a pseudo-terminal read by a terminal emulator;
// after every frame the emulator must show what the renderer promises for the size.
#include <array>
#include <cstdint>
#include <string>

#include "checks.hpp"
#include "renderer_rig.hpp"

namespace fuzz {
namespace renderer {

using pc::Frame;
using terminal::TerminalCapabilities;

// 16 colours, 24-bit colour and no colour; with and without erases in the current
// colours; without UTF-8; the Linux console's cursor shapes.
inline constexpr std::array<TerminalCapabilities, 8> kCapabilities = {{
    {},
    {.truecolor = true},
    {.no_color = true},
    {.utf8 = false},
    {.bce = false},
    {.no_color = true, .bce = false},
    {.truecolor = true, .bce = false},
    {.linux_console = true},
}};

struct Size {
  int rows;
  int cols;
};
// 80x25 and larger (a border around the text), one short or narrow (the view or the
// notice, whatever the renderer promises there), and tiny. Not one row: libvterm 0.1.4
// itself breaks when a one-row screen scrolls (a negative memmove).
inline constexpr std::array<Size, 12> kSizes = {{
    {25, 80},
    {30, 100},
    {26, 81},
    {50, 132},
    {25, 200},
    {24, 80},
    {12, 80},
    {11, 80},
    {25, 79},
    {20, 60},
    {2, 20},
    {5, 30},
}};

enum class Op : std::uint8_t {
  kCells,      // a few cells anywhere, each its own code and attribute
  kRun,        // a run of one cell along a row
  kFillRows,   // whole rows of one cell, as a clear does
  kScroll,     // a band scrolled as the text screen scrolls it, with its hint
  kFalseHint,  // a scroll hint for a band that did not move
  kBorder,
  kCursor,
  kPresent,
  kFinish,
  kResize,
  kScribble,  // another program draws on the terminal; the size is noted anew
};
inline constexpr int kOps = 11;

inline int RowFrom(ByteReader& in) { return 1 + in.Next() % pc::kScreenRows; }
inline int ColFrom(ByteReader& in) { return 1 + in.Next() % pc::kScreenCols; }
inline pc::Cell CellFrom(ByteReader& in) {
  const std::uint8_t ch = in.Next();
  return {ch, in.Next()};
}

// The text screen's scroll: rows top..bottom up by `count`, blanks of `attr` coming in.
inline void ScrollBand(Frame& frame, int top, int bottom, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) {
    for (int row = top; row < bottom; ++row)
      frame.cells[pc::ScreenIndex(row)] = frame.cells[pc::ScreenIndex(row + 1)];
    frame.cells[pc::ScreenIndex(bottom)].fill(pc::Cell{' ', attr});
  }
  frame.NoteScroll(top, bottom, count);
}

inline void ExpectShown(const emulator::RendererRig& rig, const Frame& frame) {
  const std::string cells = emulator::FrameDifferences(rig, frame);
  Expect(cells.empty(), "the terminal shows the frame: " + cells);
  const std::string cursor = emulator::CursorDifferences(rig, frame);
  Expect(cursor.empty(), "the cursor is the frame's: " + cursor);
  Expect(rig.broken_rule().empty(), rig.broken_rule());
}

inline void Present(emulator::RendererRig& rig, Frame& frame) {
  rig.Present(frame);
  Expect(frame.scrolls.empty(), "a present takes the scroll hints");
  ExpectShown(rig, frame);
  Expect(rig.Present(frame).empty(), "a frame the terminal already shows costs nothing");
}

// The last frame: shown with the cursor at the frame's cursor; where the notice stands
// in, the end screen goes out as lines of text instead. The cursor shown, the colours the
// terminal's own.
inline void Finish(emulator::RendererRig& rig, Frame& frame) {
  rig.Finish(frame);
  Expect(rig.screen.CursorVisible(), "the cursor is shown at the end");
  Expect(rig.screen.Pen() == emulator::Cell{}, "the colours are the terminal's own at the end");
  Expect(rig.broken_rule().empty(), rig.broken_rule());
  if (emulator::WhatFits(rig.screen.Rows(), rig.screen.Cols()) == emulator::Shows::kNotice) {
    const std::string lines = emulator::EndLinesDifferences(rig, frame);
    Expect(lines.empty(), "the end screen is kept as lines: " + lines);
    return;
  }
  const std::string cells = emulator::FrameDifferences(rig, frame);
  Expect(cells.empty(), "the last frame is shown: " + cells);
  Frame shown = frame;
  shown.cursor_visible = true;
  shown.cursor_shape = pc::CursorShape::kUnderline;
  const std::string cursor = emulator::CursorDifferences(rig, shown);
  Expect(cursor.empty() || cursor.starts_with("the cursor shape") ||
             cursor.starts_with("the cursor blinks"),
         "the cursor ends at the frame's cursor: " + cursor);
}

}  // namespace renderer

// Input: capabilities, size, then operations with their bytes.
inline void CheckRenderer(Bytes data) {
  using namespace renderer;
  ByteReader in(data);
  const TerminalCapabilities caps = kCapabilities[in.Next() % kCapabilities.size()];
  Size size = kSizes[in.Next() % kSizes.size()];
  emulator::RendererRig rig(size.rows, size.cols, caps);
  Frame frame;
  while (!in.empty()) {
    const auto op = static_cast<Op>(in.Next() % kOps);
    switch (op) {
      case Op::kCells: {
        for (int count = 1 + in.Next() % 8; count > 0; --count) {
          const int row = RowFrom(in);
          frame.at(row, ColFrom(in)) = CellFrom(in);
        }
        break;
      }
      case Op::kRun: {
        const int row = RowFrom(in);
        const int col = ColFrom(in);
        const int length = in.Next() % (pc::kScreenCols + 1);
        const pc::Cell cell = CellFrom(in);
        for (int c = col; c < col + length && c <= pc::kScreenCols; ++c) frame.at(row, c) = cell;
        break;
      }
      case Op::kFillRows: {
        const int top = RowFrom(in);
        const int bottom = top + in.Next() % (pc::kScreenRows - top + 1);
        const pc::Cell cell = CellFrom(in);
        for (int row = top; row <= bottom; ++row) frame.cells[pc::ScreenIndex(row)].fill(cell);
        break;
      }
      case Op::kScroll:
      case Op::kFalseHint: {
        const int top = RowFrom(in);
        const int bottom = top + in.Next() % (pc::kScreenRows - top + 1);
        const int count = in.Next() % 30;
        const std::uint8_t attr = in.Next();
        if (op == Op::kScroll) {
          ScrollBand(frame, top, bottom, count, attr);
        } else {
          frame.NoteScroll(top, bottom, count);
        }
        break;
      }
      case Op::kBorder: frame.border = in.Next() & 15; break;
      case Op::kCursor: {
        frame.cursor_row = RowFrom(in);
        frame.cursor_col = ColFrom(in);
        const std::uint8_t flags = in.Next();
        frame.cursor_visible = (flags & 1) != 0;
        frame.cursor_shape =
            (flags & 2) != 0 ? pc::CursorShape::kHalfBlock : pc::CursorShape::kUnderline;
        break;
      }
      case Op::kPresent: Present(rig, frame); break;
      case Op::kFinish: Finish(rig, frame); break;
      case Op::kResize:
        size = kSizes[in.Next() % kSizes.size()];
        rig.Resize(size.rows, size.cols);
        break;
      case Op::kScribble:
        // Colours, a scroll region and the cursor left behind, and text anywhere.
        rig.screen.Feed("\x1b[0;35;46;5m\x1b[2J\x1b[5;9r\x1b[3;3Hjunk\x1b[?25h\x1b[2 q");
        rig.Resize(size.rows, size.cols);
        break;
    }
  }
  Present(rig, frame);
}

}  // namespace fuzz
