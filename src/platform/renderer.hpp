#pragma once
// Brings a real terminal up to date with a Frame: sends only the cells that changed,
// uses the terminal's own scrolling for band scrolls, draws the 80x25 text at the top
// left with the border colour around it on a larger terminal and a centred notice on a
// smaller one. Every frame goes out in one write, with the cursor hidden while drawing.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/frame.hpp"
#include "platform/terminal.hpp"

namespace platform {

class TerminalRenderer final : public Display {
 public:
  TerminalRenderer(int out_fd, TerminalCapabilities caps);

  void Present(Frame& frame) override;
  void Bell() override;
  // The terminal's size may have changed (or it was stopped and continued): the next
  // Present re-reads the size and repaints everything. Safe from any thread.
  void NoteResize() { resized_.store(true, std::memory_order_relaxed); }
  // The last frame before the program ends: the cursor shown at the frame's cursor,
  // colours and cursor shape back to the terminal's defaults.
  void Finish(Frame& frame);

  std::uint64_t bytes_written() const { return bytes_written_; }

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
  // What the terminal shows in one cell of the 80x25 text; unknown cells are drawn by
  // the next frame whatever they hold.
  struct ShownCell {
    Cell cell;
    bool known = false;
  };

  std::string BuildFrame(Frame& frame);
  void ReadSize();
  void ForgetScreen();
  bool TooSmall() const;
  void AppendNotice(std::string& out);
  void AppendScrolls(const Frame& frame, std::string& out);
  void ScrollShadow(const BandScroll& band);
  void AppendCells(const Frame& frame, std::string& out);
  void AppendBorder(const Frame& frame, std::string& out);
  void AppendCursor(const Frame& frame, std::string& out);
  void MoveTo(const Frame& frame, Position target, std::string& out);
  bool CanBridge(const Frame& frame, Position target, std::size_t move_cost) const;
  void UsePen(Pen pen, std::string& out);
  void PutCell(Position at, Cell cell, std::string& out);
  void PutSpaces(Position at, int count, std::string& out);
  void AdvanceCursor(int columns);
  Pen PenOf(Cell cell) const;
  std::string_view Glyph(std::uint8_t code) const;
  Position CursorOf(const Frame& frame) const;
  void Write(std::string_view bytes);

  int out_fd_;
  TerminalCapabilities caps_;
  std::atomic<bool> resized_{true};
  std::uint64_t bytes_written_ = 0;

  // The shadow: what the terminal shows now, as far as this renderer knows.
  int rows_ = kScreenRows;
  int cols_ = kScreenCols;
  bool repaint_all_ = true;     // the next frame redraws every cell and the border
  bool notice_shown_ = false;   // a too-small terminal shows the notice
  std::array<std::array<ShownCell, kScreenCols>, kScreenRows> shown_{};
  std::uint8_t shown_border_ = 0;
  std::array<bool, kScreenRows> right_border_known_{};  // columns 81.. of rows 1-25
  bool lower_border_known_ = false;                     // rows 26..
  std::optional<Pen> pen_;            // unknown: the next SGR starts with a reset
  std::optional<Position> cursor_;    // unknown after the last column (deferred wrap)
  std::optional<bool> cursor_shown_;
  std::optional<CursorShape> shape_;
};

// Plain-stream mode, when standard output is not a terminal: text and CR LF only.
// Bytes are collected and written at each Present.
// Codes 128-255 (and 127) go out as their glyphs in UTF-8, or as '?' without UTF-8; CR
// and LF as they are; other control codes are dropped.
class PlainStream final : public Display {
 public:
  explicit PlainStream(int out_fd, bool utf8 = true);
  ~PlainStream() override;
  PlainStream(const PlainStream&) = delete;
  PlainStream& operator=(const PlainStream&) = delete;
  void Put(std::uint8_t byte);
  void Present(Frame& frame) override;  // writes what was collected
  void Bell() override {}

 private:
  int out_fd_;
  bool utf8_;
  std::string pending_;
};

}  // namespace platform
