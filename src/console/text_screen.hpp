#pragma once
// The PC colour text screen as a pure model: 25 rows by 80 columns of character and
// attribute cells, a cursor, the current colours, the border and the print window.
//
// Coordinates are screen rows and columns, both from 1. The cursor column can be 81:
// the state past the right edge, where the last character went into column 80 and the
// next one goes to column 1 of the next row (the mark shows on column 80 meanwhile).
//
// Operations that get an argument out of range throw ServiceFailure{kIllegalFunctionCall}
// and change nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "pc/frame.hpp"

namespace console {

class TextScreen {
 public:
  using ByteSink = std::function<void(std::uint8_t)>;

  TextScreen();

  // --- The application's operations ---
  // Foreground 0-31 (16-31 blink), background 0-15 (8-15 show as 0-7), border 0-15. An
  // omitted one keeps its value; omitting all three is an error.
  void SetColors(std::optional<int> foreground, std::optional<int> background,
                 std::optional<int> border);
  // No scope: the print window and row 25; scope 0: rows 1-25. Either way the cursor
  // goes to column 1 of the window's top row.
  void ClearScreen(std::optional<int> scope = std::nullopt);
  // A given row must lie in the print window or be 25; a given column 1-80.
  void MoveCursor(std::optional<int> row, std::optional<int> column);
  void SetPrintWindow(int top, int bottom);
  // The fit rule, the characters, then a line end when asked.
  void PrintText(std::string_view text, bool line_end);
  // Teletype output for the error report: ignores window and colours; CR, LF, and a
  // scroll of the whole screen at row 25.
  void ConsoleWrite(std::string_view text);

  // --- For the line input service ---
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }  // 1..81
  // Places the cursor anywhere on the screen (no window check); column 1..81.
  void SetCursor(int row, int column);
  // Writes one character at the cursor with the current attribute by PrintText's
  // per-character rule (a line end first when past the right edge), without the fit
  // rule and without offering it to the printer echo.
  void PutChar(std::uint8_t ch);
  // PrintText's line end (column 1, next row or scroll of the window), offered to the
  // printer echo as one CR.
  void LineEnd();
  // Offers a character to the printer echo, as PrintText does with what it writes.
  void Echo(std::uint8_t ch);
  // Offers text to the plain stream only (the answer of line input in plain mode).
  void StreamText(std::string_view text);
  void ShowCursor(bool visible, pc::CursorShape shape = pc::CursorShape::kUnderline);
  bool function_key_line() const { return function_key_line_; }
  void ToggleFunctionKeyLine() { function_key_line_ = !function_key_line_; }
  // Counts every scroll of the print window, so that line input can follow a line that
  // moved up.
  std::uint64_t window_scrolls() const { return window_scrolls_; }

  // --- State ---
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t attribute() const;
  const pc::Cell& cell(int row, int col) const { return frame_.at(row, col); }
  pc::Frame& frame() { return frame_; }
  const pc::Frame& frame() const { return frame_; }

  // --- Where the screen's text goes besides the frame ---
  struct Sinks {  // either may be left out
    // Receives each character PrintText writes and a 13 for each line end it performs.
    ByteSink echo{};
    // Plain-stream mode: receives printed text, CR LF line ends and ConsoleWrite bytes.
    ByteSink plain{};
  };
  void Connect(Sinks sinks) { sinks_ = std::move(sinks); }

 private:
  // (implementation state; see text_screen.cpp)
  void PlaceCursor(int row, int col);
  void PutOnScreen(std::uint8_t ch);
  void AdvanceLine();
  void OfferLineEnd();
  void ToPlain(std::string_view bytes);
  void ClearRow(int row);
  void DrawFunctionKeyLine();
  void ScrollWindow();
  void ScrollUp(int top, int bottom, std::uint8_t fill_attr);
  void TeletypeChar(std::uint8_t ch);
  void TeletypeLineFeed();

  pc::Frame frame_;
  int row_ = 1;
  int col_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int top_ = 1;
  int bottom_ = 24;
  bool function_key_line_ = false;
  std::uint64_t window_scrolls_ = 0;
  Sinks sinks_;
};

}  // namespace console
