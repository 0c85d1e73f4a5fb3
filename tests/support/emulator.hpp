// A terminal emulator (libvterm) for tests and benchmarks: feed it what a program wrote
// and read back what a user would see, cell by cell, with the cursor and the modes.
//
//   emulator::Screen screen(25, 80);
//   screen.Feed("\x1b[31mA");
//   EXPECT_EQ(screen.At(1, 1).fg, 1);
//
// Coordinates are 1-based rows and columns, as the cursor-position sequence counts them.
// Colours are the terminal's palette indexes (ANSI order: 1 is red, 4 is blue), -1 for
// the default colour, kRgbColour for 24-bit colour.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace emulator {

inline constexpr int kDefaultColour = -1;
inline constexpr int kRgbColour = -2;  // see Cell::fg_rgb / bg_rgb

// libvterm's cursor shapes.
inline constexpr int kBlockCursor = 1;
inline constexpr int kUnderlineCursor = 2;
inline constexpr int kBarCursor = 3;

struct Cell {
  char32_t ch = U' ';  // an erased cell reads as a space
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  std::uint32_t fg_rgb = 0;  // 0xRRGGBB when fg == kRgbColour
  std::uint32_t bg_rgb = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};
std::ostream& operator<<(std::ostream& out, const Cell& cell);

void AppendUtf8(std::string& out, char32_t c);

class Screen {
 public:
  Screen(int rows, int cols);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void Feed(std::string_view bytes);
  // What the emulator answered to queries in the bytes fed so far (device attributes,
  // cursor position), in order; each answer is handed out once.
  std::string TakeReplies();
  void Resize(int rows, int cols);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  Cell At(int row, int col) const;
  std::string RowFrom(int row, int col) const;  // UTF-8, from column col to the end
  std::string Row(int row) const { return RowFrom(row, 1); }
  // The attributes the next character would be drawn with (ch unused).
  Cell Pen() const;

  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool CursorBlink() const { return cursor_blink_; }
  int CursorShape() const { return cursor_shape_; }  // kBlockCursor, ...
  bool AltScreen() const { return alt_screen_; }
  const std::string& Title() const { return title_; }
  int Bells() const { return bells_; }

 private:
  friend struct ScreenEvents;
  void CheckPosition(int row, int col) const;

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int cols_;
  bool cursor_visible_ = true;
  bool cursor_blink_ = false;
  int cursor_shape_ = kBlockCursor;
  bool alt_screen_ = false;
  std::string title_;
  int bells_ = 0;
};

}  // namespace emulator
