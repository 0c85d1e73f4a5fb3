#include "renderer_rig.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "common/cp437.hpp"
#include "pc/palette.hpp"

namespace emulator {
namespace {

using terminal::TerminalCapabilities;

// PC colour number -> the terminal's colour index (PC blue 1 is ANSI blue 4, and so on),
// (the PC palette for 24-bit colour is pc::kPalette).
constexpr std::array<int, 16> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The next sequence at or after `from` that fills cells with the pen: erase in line,
// erase in display, scroll up, delete lines (CSI params K, J, S or M). Returns its start
// and length, or npos.
std::pair<std::size_t, std::size_t> NextFillingSequence(std::string_view bytes, std::size_t from) {
  // Sequences with other parameter bytes, such as ESC [ ?25h, stop the digit scan at once and are
  // passed over. One cut off at the end of bytes is not reported. For "A" followed by ESC [ 2 K
  // the result is {1, 4}.
  for (std::size_t at = bytes.find("\x1b[", from); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
      ++end;
    if (end < bytes.size() && std::string_view("KJSM").find(bytes[end]) != std::string_view::npos) {
      return {at, end + 1 - at};
    }
  }
  return {std::string_view::npos, 0};
}

// An SGR that draws with `pen` again after a reset.
std::string SgrOf(const Cell& pen) {
  // The leading 0 clears the earlier pen, so only what is set needs a code: bold with foreground 1
  // on the default background gives ESC [ 0;1;38;5;1 m.
  std::string sgr = "\x1b[0";
  if (pen.bold) sgr += ";1";
  if (pen.underline) sgr += ";4";
  if (pen.blink) sgr += ";5";
  if (pen.reverse) sgr += ";7";
  auto colour = [&sgr](int index, std::uint32_t rgb, int base) {
    if (index == kDefaultColour) return;
    sgr += ';';
    sgr += std::to_string(base + 8);
    if (index != kRgbColour) {
      sgr += ";5;";
      sgr += std::to_string(index);
      return;
    }
    sgr += ";2";
    for (int shift : {16, 8, 0}) {
      sgr += ';';
      sgr += std::to_string((rgb >> shift) & 0xFF);
    }
  };
  colour(pen.fg, pen.fg_rgb, 30);
  colour(pen.bg, pen.bg_rgb, 40);
  return sgr + "m";
}

std::string Describe(const Cell& cell) {
  std::ostringstream text;
  text << cell;
  return text.str();
}

}  // namespace

// ---------------------------------------------------------------- the rig

RendererRig::RendererRig(int rows_in, int cols_in, TerminalCapabilities caps_in)
    : rows(rows_in), cols(cols_in), screen(rows_in, cols_in), caps(caps_in), rasterizer(caps_in) {
  shown.Resize(terminal::TerminalSize{.rows = rows_in, .cols = cols_in});
}

std::string RendererRig::Present(pc::Frame& frame) {
  std::string bytes = rasterizer.Draw(frame, shown);
  Feed(bytes);
  return bytes;
}

std::string RendererRig::Finish(pc::Frame& frame) {
  std::string bytes = rasterizer.Finish(frame, shown);
  Feed(bytes);
  return bytes;
}

void RendererRig::Resize(int rows_now, int cols_now) {
  rows = rows_now;
  cols = cols_now;
  screen.Resize(rows_now, cols_now);
  shown.Resize(terminal::TerminalSize{.rows = rows_now, .cols = cols_now});
}

void RendererRig::Feed(std::string_view bytes) {
  std::size_t from = 0;
  for (auto [at, length] = NextFillingSequence(bytes, 0); at != std::string_view::npos;
       std::tie(at, length) = NextFillingSequence(bytes, from)) {
    screen.Feed(bytes.substr(from, at - from));
    const Cell pen = screen.Pen();
    const std::string_view fill = bytes.substr(at, length);
    const bool erase = fill.back() == 'K' || fill.back() == 'J';
    if (pen.blink && erase && broken_rule_.empty()) {
      broken_rule_ = "an erase while the pen blinks, at byte " + std::to_string(fed_ + at);
    }
    // What the terminal fills with: without bce the default colours; the Linux console
    // drops the bold (its bright half of the foreground).
    Cell filled = pen;
    if (!caps.bce) filled = Cell{};
    if (caps.linux_console) filled.bold = false;
    if (filled == pen) {
      screen.Feed(fill);
    } else {
      // The fill runs under a substitute pen, and the real one is set again so that the text after
      // it is drawn as the renderer meant. These extra bytes are not counted in fed_, which keeps
      // reported offsets true to the renderer's output.
      screen.Feed(SgrOf(filled));
      screen.Feed(fill);
      screen.Feed(SgrOf(pen));
    }
    from = at + length;
  }
  screen.Feed(bytes.substr(from));
  fed_ += bytes.size();
}

// ---------------------------------------------------------------- the oracle

// Every code and every attribute somewhere on the screen, shifted by `seed`.
pc::Frame PatternFrame(int seed) {
  pc::Frame frame;
  for (int row = 1; row <= pc::kScreenRows; ++row) {
    for (int col = 1; col <= pc::kScreenCols; ++col) {
      frame.at(row, col) = pc::Cell{static_cast<std::uint8_t>((row * 80 + col + seed * 7) & 0xFF),
                                    static_cast<std::uint8_t>((row * 37 + col * 11 + seed) & 0xFF)};
    }
  }
  return frame;
}

Shows WhatFits(int rows, int cols) {
  if (cols < pc::kScreenCols || rows < terminal::kMinRows) return Shows::kNotice;
  return rows >= pc::kScreenRows ? Shows::kEverything : Shows::kView;
}

int FirstRowShown(int rows, const pc::Frame& frame) {
  const int cursor_row = std::clamp(frame.cursor_row, 1, pc::kScreenRows);
  // With 12 rows and the cursor on row 20 the view starts at 20 - 12 + 1 = 9 and shows rows 9 to
  // 20; with the cursor on row 10 it starts at 1.
  return rows >= pc::kScreenRows || cursor_row <= rows ? 1 : cursor_row - rows + 1;
}

char32_t ExpectedGlyph(std::uint8_t code, const TerminalCapabilities& caps) {
  if (code == 0 || code == 255) return U' ';
  if (!caps.utf8) return (code >= 32 && code < 127) ? code : U'?';
  // The Linux console's fonts hold the PC's glyphs 11 and 12 in its private use area.
  if (caps.linux_console && (code == 0x0B || code == 0x0C)) return 0xF000 + code;
  return common::Cp437ToUnicode(code);
}

Cell ExpectedColours(int pc_fg_number, int pc_bg_number, const TerminalCapabilities& caps) {
  const auto pc_fg = static_cast<std::size_t>(pc_fg_number);
  const auto pc_bg = static_cast<std::size_t>(pc_bg_number);
  Cell cell;
  if (caps.no_color) return cell;
  if (caps.linux_console) {  // sixteen colours, the bright half of a foreground as bold
    cell.fg = kAnsiOfPc[pc_fg & 7];
    cell.bold = (pc_fg & 8) != 0;
    cell.bg = kAnsiOfPc[pc_bg];
  } else if (caps.truecolor) {
    cell.fg = cell.bg = kRgbColour;
    cell.fg_rgb = pc::kPalette[pc_fg];
    cell.bg_rgb = pc::kPalette[pc_bg];
  } else {
    cell.fg = kAnsiOfPc[pc_fg];
    cell.bg = kAnsiOfPc[pc_bg];
  }
  return cell;
}

namespace {

// One row holds the notice, which asks for 80 x 12 and names the size it has (where the
// width leaves room for that); nothing else shows.
std::string NoticeDifferences(const Screen& screen) {
  constexpr int kRoomForTheWholeNotice = 60;
  const std::string size = std::to_string(screen.Cols()) + " x " + std::to_string(screen.Rows());
  std::string all;
  int shown_rows = 0;
  bool asks = false;
  for (int row = 1; row <= screen.Rows(); ++row) {
    const std::string text = screen.Row(row);
    all += text + "\n";
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    ++shown_rows;
    // Later rows overwrite asks, but it counts only when a single row holds text. Below 60 columns
    // the wording is not checked.
    asks = screen.Cols() < kRoomForTheWholeNotice ||
           (text.find("80 x 12") != std::string::npos && text.find(size) != std::string::npos);
  }
  if (shown_rows == 1 && asks) return "";
  return "not the notice for a " + size + " terminal alone:\n" + all;
}

std::string CellDifferences(const RendererRig& rig, const pc::Frame& frame) {
  std::ostringstream differences;
  int count = 0;
  const Screen& screen = rig.screen;
  const int top = FirstRowShown(screen.Rows(), frame);
  for (int row = 1; row <= screen.Rows(); ++row) {
    // Applies the view's offset: with top 9, terminal row 12 shows text row 20.
    const int text_row = row + top - 1;
    for (int col = 1; col <= screen.Cols(); ++col) {
      const bool inside = text_row <= pc::kScreenRows && col <= pc::kScreenCols;
      const Cell got = screen.At(row, col);
      Cell want;
      bool same;
      if (inside) {
        const pc::Cell cell = frame.at(text_row, col);
        // The low four bits are the foreground, the next three the background and the top one
        // blink: 0x9E is 14 on 1, blinking.
        want = ExpectedColours(cell.attr & 15, (cell.attr >> 4) & 7, rig.caps);
        want.ch = ExpectedGlyph(cell.ch, rig.caps);
        want.blink = (cell.attr & 0x80) != 0;
        // want never sets reverse or underline, so either one in the emulator counts as a
        // difference.
        same = got == want;
      } else {
        // The border: blanks in the border colour; their foreground shows nowhere.
        want = ExpectedColours(0, frame.border & 15, rig.caps);
        same = got.ch == U' ' && got.bg == want.bg && got.bg_rgb == want.bg_rgb && !got.blink;
      }
      if (same) continue;
      if (++count <= 5) {
        differences << "\n  row " << row << " col " << col << " (text row " << text_row
                    << "): shows " << Describe(got) << "; want " << Describe(want)
                    << (inside ? "" : " (border)");
      }
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " cells differ:" + differences.str();
}

}  // namespace

std::string FrameDifferences(const RendererRig& rig, const pc::Frame& frame) {
  if (WhatFits(rig.screen.Rows(), rig.screen.Cols()) == Shows::kNotice) {
    return NoticeDifferences(rig.screen);
  }
  return CellDifferences(rig, frame);
}

namespace {

// The lines from the first row with text to the cursor's row, as a terminal `cols` wide
// takes them: a full line wraps only when the next glyph comes, and each row ends in
// CR LF but the cursor's row when it is empty.
std::vector<std::string> EndLines(const pc::Frame& frame, int cols,
                                  const TerminalCapabilities& caps) {
  auto blank = [](std::uint8_t code) { return code == ' ' || code == 0 || code == 255; };
  auto last_text_col = [&](int row) {
    int col = pc::kScreenCols;
    while (col >= 1 && blank(frame.at(row, col).ch)) --col;
    return col;
  };
  const int cursor_row = std::clamp(frame.cursor_row, 1, pc::kScreenRows);
  int first = 1;
  while (first < cursor_row && last_text_col(first) == 0) ++first;
  // Starts with one open line. A finished row opens the next, so the last entry is always empty
  // and is the line where the cursor ends.
  std::vector<std::string> lines(1);
  int width = 0;
  for (int row = first; row <= cursor_row; ++row) {
    const int last = last_text_col(row);
    for (int col = 1; col <= last; ++col) {
      // Checked before a glyph rather than after it, so 80 glyphs in 40 columns make two lines and
      // no empty third.
      if (width == cols) {
        lines.emplace_back();
        width = 0;
      }
      AppendUtf8(lines.back(), ExpectedGlyph(frame.at(row, col).ch, caps));
      ++width;
    }
    if (row < cursor_row || last > 0) {
      lines.emplace_back();
      width = 0;
    }
  }
  return lines;
}

}  // namespace

std::string EndLinesDifferences(const RendererRig& rig, const pc::Frame& frame) {
  const Screen& screen = rig.screen;
  const std::vector<std::string> lines = EndLines(frame, screen.Cols(), rig.caps);
  const std::size_t shown =
      std::min<std::size_t>(lines.size(), static_cast<std::size_t>(screen.Rows()));
  std::ostringstream differences;
  for (std::size_t i = 0; i < static_cast<std::size_t>(screen.Rows()); ++i) {
    // When the lines outnumber the rows, the first ones have scrolled off: of 30 lines on 10 rows,
    // row 1 shows lines[20].
    std::string want = i < shown ? lines[lines.size() - shown + i] : "";
    std::string got = screen.Row(static_cast<int>(i) + 1);
    while (!got.empty() && got.back() == ' ') got.pop_back();
    while (!want.empty() && want.back() == ' ') want.pop_back();
    if (got != want)
      differences << "\n  row " << i + 1 << ": shows \"" << got << "\", want \"" << want << "\"";
  }
  // The cursor belongs on the empty last entry, which is on row shown. Its column is not compared.
  if (screen.CursorRow() != static_cast<int>(shown))
    differences << "\n  the cursor is on row " << screen.CursorRow();
  const std::string text = differences.str();
  return text.empty() ? "" : "the end lines differ:" + text;
}

std::string CursorDifferences(const RendererRig& rig, const pc::Frame& frame) {
  const Screen& screen = rig.screen;
  const bool fits = WhatFits(screen.Rows(), screen.Cols()) != Shows::kNotice;
  const bool visible = fits && frame.cursor_visible;
  if (screen.CursorVisible() != visible) {
    return visible ? "the cursor is hidden" : "the cursor is shown";
  }
  if (!visible) return "";
  std::ostringstream text;
  // The inverse of the mapping in CellDifferences: cursor row 20 with the view starting at 9
  // belongs on terminal row 12.
  const int row = frame.cursor_row - FirstRowShown(screen.Rows(), frame) + 1;
  if (screen.CursorRow() != row || screen.CursorCol() != frame.cursor_col) {
    text << "the cursor is at row " << screen.CursorRow() << " column " << screen.CursorCol()
         << ", not row " << row << " column " << frame.cursor_col;
  } else if (!rig.caps.linux_console) {  // the emulator does not know the console's shapes
    const int shape =
        frame.cursor_shape == pc::CursorShape::kUnderline ? kUnderlineCursor : kBlockCursor;
    // Reached only when the position matches; a wrong shape and blinking can both be reported.
    if (screen.CursorShape() != shape) text << "the cursor shape is " << screen.CursorShape();
    if (screen.CursorBlink()) text << "the cursor blinks";
  }
  return text.str();
}

}  // namespace emulator
