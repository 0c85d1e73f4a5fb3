#pragma once
// Brings a real terminal up to date with a Frame: sends only the cells that changed,
// erases runs of blanks where the terminal erases in the current colours, uses the
// terminal's own scrolling for band scrolls, draws the 80x25 text at the top
// left with the border colour around it on a larger terminal. A terminal of 80 columns
// and fewer rows shows a view of its own height that follows the cursor; only below
// 80 columns or kMinRows rows does a centred notice stand in for the text. Every frame
// goes out in one write, with the cursor hidden while drawing.
#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/display.hpp"
#include "pc/frame.hpp"
#include "terminal/screen/terminal_capabilities.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {

// The fewest terminal rows that show the text through a view.
inline constexpr int kMinRows = 12;

// The first text row a view of `height` rows shows: row 1 while the cursor is on the
// view's last row or above, else the view ends at the cursor's row.
constexpr int ViewTop(int height, int cursor_row) {
  return cursor_row <= height ? 1 : cursor_row - height + 1;
}

class TerminalRenderer final : public pc::Display {
 public:
  // Where the frames go: the terminal's one writer (TerminalSession::Send). Without one,
  // straight to out_fd (tests and benchmarks that hold no session).
  using Writer = std::function<WriteOutcome(std::string_view)>;
  // The terminal's size, asked at the first frame and after NoteResize; nothing when it
  // cannot be told (the text's own 80x25 is drawn then). Without one, out_fd's window
  // size. Building a frame never asks the terminal anything else.
  struct Size {
    int rows = pc::kScreenRows;
    int cols = pc::kScreenCols;
  };
  using SizeSource = std::function<std::optional<Size>()>;
  TerminalRenderer(int out_fd, TerminalCapabilities caps, Writer writer = {}, SizeSource size = {});

  void Present(pc::Frame& frame) override;
  void Bell() override;
  // The terminal's size may have changed (or it was stopped and continued): the next
  // Present re-reads the size and repaints everything. Safe from any thread.
  void NoteResize() { resized_.store(true, std::memory_order_relaxed); }
  // The last frame before the program ends: the cursor shown at the frame's cursor,
  // colours and cursor shape back to the terminal's defaults. Where the notice stands in
  // for the text, the frame's rows from the first that holds text to the cursor's row
  // are written out as lines instead, so that the end screen is not lost.
  void Finish(pc::Frame& frame);

  std::uint64_t bytes_written() const { return bytes_written_; }
  int write_error() const override { return write_error_; }

 private:
  // The SGR state the terminal draws with. Colours are PC colour numbers 0-15 (cells
  // have backgrounds 0-7; the border may be any of the sixteen).
  struct Pen {
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct Position {
    int row = 1;
    int col = 1;
    friend bool operator==(const Position&, const Position&) = default;
  };
  // Everything the terminal shows and draws with, as far as this renderer knows: the
  // cells of the 80x25 text, each where `known` says so (unknown cells are drawn by the
  // next frame whatever they hold). A copy is cheap, so a frame can be drawn two ways
  // and the shorter kept. The cells are kept apart from what is known of them, so that
  // a row the terminal already shows is found by one comparison.
  using RowCells = std::array<pc::Cell, pc::kScreenCols>;
  using RowKnown = std::bitset<pc::kScreenCols>;
  struct Shown {
    std::array<RowCells, pc::kScreenRows> cells{};
    std::array<RowKnown, pc::kScreenRows> known{};
    std::uint8_t border = 0;                                 // the colour the flags below mean
    std::array<bool, pc::kScreenRows> right_border_known{};  // columns 81.. of rows 1-25
    bool lower_border_known = false;                         // rows 26..
    std::optional<Pen> pen;          // unknown: the next SGR starts with a reset
    std::optional<Position> cursor;  // unknown after the last column (deferred wrap)
  };
  // One row of it, with the pen and cursor, for trying ways of drawing that row.
  struct ShownRow {
    RowCells cells;
    RowKnown known;
    bool right_border_known;
    std::optional<Pen> pen;
    std::optional<Position> cursor;
  };

  std::string BuildFrame(pc::Frame& frame);
  void AppendEndRows(const pc::Frame& frame, std::string& out) const;
  void ReadSize();
  void ForgetScreen();
  bool TooSmall() const;
  void FollowCursor(const pc::Frame& frame);
  int ViewBottom() const { return view_top_ + std::min(rows_, pc::kScreenRows) - 1; }
  std::string CursorAt(Position at) const;
  std::vector<std::string> NoticeLines(const pc::Frame& frame) const;
  void AppendNotice(const pc::Frame& frame, std::string& out);
  void NoteBorder(const pc::Frame& frame);
  void AppendScrolls(const pc::Frame& frame, std::string& out);
  void ScrollShadow(const pc::BandScroll& band, std::optional<pc::Cell> fill);
  void AppendScreen(const pc::Frame& frame, std::string& out);
  void AppendClear(pc::Cell blank, std::string& out);
  using FirstCols = std::array<int, pc::kScreenRows>;
  void AppendCells(const pc::Frame& frame, const FirstCols& firsts, std::string& out);
  void AppendShortestRow(const pc::Frame& frame, int row, int first, std::string& out);
  bool ShowsBlankFrom(int row, int from, pc::Cell blank) const;
  void AppendRow(const pc::Frame& frame, int row, int first, std::string& out,
                 std::size_t limit = std::string::npos);
  void EraseRowFrom(const pc::Frame& frame, Position from, pc::Cell blank, std::string& out);
  void AppendBorder(std::string& out);
  void AppendCursor(const pc::Frame& frame, std::string& out);
  void MoveTo(const pc::Frame& frame, Position target, std::string& out);
  bool CanBridge(const pc::Frame& frame, Position target, std::size_t move_cost) const;
  void UsePen(Pen pen, std::string& out);
  void PutCell(Position at, pc::Cell cell, std::string& out);
  void PutSpaces(Position at, int count, std::string& out);
  void AdvanceCursor(int columns);
  ShownRow SaveRow(int row) const;
  void RestoreRow(int row, const ShownRow& saved);
  bool Shows(int row, int col, pc::Cell want) const;
  int FirstToDraw(const pc::Frame& frame, int row, int col) const;
  int ClosingRun(const pc::Frame& frame, int row) const;
  FirstCols FirstsToDraw(const pc::Frame& frame) const;
  bool CanErase() const { return caps_.bce || caps_.no_color; }
  bool Erasable(pc::Cell cell) const;
  std::optional<pc::Cell> CommonBlank(const pc::Frame& frame, int top, int bottom,
                                      int from_col) const;
  Pen BorderPen() const;
  bool FillsBorder(Pen pen) const;
  Pen PenOf(pc::Cell cell) const;
  std::string_view Glyph(std::uint8_t code) const { return glyphs_[code]; }
  void FillRow(int row, int from_col, pc::Cell blank);
  Position CursorOf(const pc::Frame& frame) const;
  void Write(std::string_view bytes);

  int out_fd_;
  Writer writer_;
  SizeSource size_;
  TerminalCapabilities caps_;
  // Each code's glyph on this terminal, and which glyphs are a space: looked up for
  // every cell of every frame.
  std::array<std::string_view, 256> glyphs_{};
  std::bitset<256> space_glyphs_;
  std::atomic<bool> resized_{true};
  std::uint64_t bytes_written_ = 0;

  int rows_ = pc::kScreenRows;
  int cols_ = pc::kScreenCols;
  int view_top_ = 1;          // the text row on the terminal's first row
  int write_error_ = 0;       // errno of the first write that failed
  bool repaint_all_ = true;   // the next frame redraws every cell and the border
  std::string shown_notice_;  // the notice's lines a too-small terminal shows, or empty
  Shown shown_;
  std::optional<bool> cursor_shown_;
  std::optional<pc::CursorShape> shape_;
};

}  // namespace terminal
