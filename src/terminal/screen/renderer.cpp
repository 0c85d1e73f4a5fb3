#include "terminal/screen/renderer.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "common/cp437.hpp"
#include "pc/palette.hpp"
#include "terminal/session/sequences.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {
namespace {

// PC colour bits are blue 1, green 2, red 4; ANSI ones red 1, green 2, blue 4.
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// Every code is shown by a glyph of the table, so no screen content can ever become a
// control code on the terminal.
std::string_view GlyphOn(const TerminalCapabilities& caps, std::uint8_t code) {
  // The Linux console (6.x) prints nothing at all for U+2642 and U+2640, which it takes
  // for emoji; its U+F000 block goes straight to the font's glyph of that number. The
  // kernel's own font is laid out as code page 437; a font loaded with another layout
  // shows whatever it holds at 11 and 12 instead.
  if (caps.linux_console && caps.utf8 && code == 0x0B) return "\uF00B";
  if (caps.linux_console && caps.utf8 && code == 0x0C) return "\uF00C";
  return caps.utf8 ? common::Cp437ToUtf8(code) : common::Cp437ToAscii(code);
}

// Cells that show nothing: the row holds no text there.
bool IsBlankGlyph(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// A row of cells compares as its bytes.
static_assert(std::has_unique_object_representations_v<pc::Cell>);

}  // namespace

TerminalRenderer::TerminalRenderer(int out_fd, TerminalCapabilities caps, Writer writer,
                                   SizeSource size)
    : out_fd_(out_fd), writer_(std::move(writer)), size_(std::move(size)), caps_(caps) {
  if (!size_) {
    size_ = [fd = out_fd_]() -> std::optional<Size> {
      winsize ws{};
      if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
      return Size{.rows = ws.ws_row, .cols = ws.ws_col};
    };
  }
  for (std::size_t code = 0; code < glyphs_.size(); ++code) {
    glyphs_[code] = GlyphOn(caps_, static_cast<std::uint8_t>(code));
    space_glyphs_[code] = glyphs_[code] == " ";
  }
}

void TerminalRenderer::Present(pc::Frame& frame) { Write(BuildFrame(frame)); }

void TerminalRenderer::Bell() { Write(std::string_view(&seq::kBell, 1)); }

void TerminalRenderer::Finish(pc::Frame& frame) {
  std::string out = BuildFrame(frame);
  out += seq::kSgrReset;
  out += seq::SetCursorStyle(seq::CursorStyle::kTerminalDefault, caps_.linux_console);
  if (TooSmall()) {
    AppendEndRows(frame, out);
    ForgetScreen();
  } else {
    Position at = CursorOf(frame);
    out += CursorAt(at);
    shown_.pen.reset();
    shape_.reset();
    shown_.cursor = at;
  }
  out += seq::kShowCursor;
  cursor_shown_ = true;
  Write(out);
}

// The end screen as lines of text in the terminal's colours, in place of the notice:
// from the first row that holds text to the cursor's row, each without its trailing
// blanks. The terminal scrolls what does not fit, and a line end follows the last row
// when it holds text, so that what comes next starts on a line of its own.
void TerminalRenderer::AppendEndRows(const pc::Frame& frame, std::string& out) const {
  auto last_text_col = [&](int row) {
    int col = pc::kScreenCols;
    while (col >= 1 && IsBlankGlyph(frame.at(row, col).ch)) --col;
    return col;
  };
  const int cursor_row = CursorOf(frame).row;
  int first = 1;
  while (first < cursor_row && last_text_col(first) == 0) ++first;
  // A scroll region another program left behind would keep the lines from scrolling.
  out += seq::kResetScrollRegion;
  out += seq::kEraseScreen;
  out += seq::CursorTo(1, 1);
  for (int row = first; row <= cursor_row; ++row) {
    const int last = last_text_col(row);
    for (int col = 1; col <= last; ++col) out += Glyph(frame.at(row, col).ch);
    if (row < cursor_row || last > 0) out += "\r\n";
  }
}

// One frame's bytes: nothing at all when the terminal already shows the frame.
std::string TerminalRenderer::BuildFrame(pc::Frame& frame) {
  if (resized_.exchange(false, std::memory_order_relaxed)) ReadSize();
  std::string body;
  body.reserve(256);  // a frame that answers a key, without growing on the way
  if (TooSmall()) {
    AppendNotice(frame, body);
  } else {
    FollowCursor(frame);
    if (repaint_all_) {
      // Whatever state an earlier program or an interrupted frame left behind.
      body += seq::kResetScrollRegion;
      shown_.cursor.reset();
      shown_.pen.reset();
    }
    NoteBorder(frame);
    AppendScrolls(frame, body);
    AppendScreen(frame, body);
    repaint_all_ = false;
  }
  frame.scrolls.clear();

  std::string out;
  out.reserve(body.size() + 64);  // the cursor's sequences and the frame's markers
  out += seq::kBeginSynchronized;
  if (!body.empty() && cursor_shown_ != false) {
    out += seq::kHideCursor;
    cursor_shown_ = false;
  }
  out += body;
  AppendCursor(frame, out);
  if (out.size() == seq::kBeginSynchronized.size()) return {};
  out += seq::kEndSynchronized;
  return out;
}

void TerminalRenderer::ReadSize() {
  if (const std::optional<Size> size = size_(); size && size->rows > 0 && size->cols > 0) {
    rows_ = size->rows;
    cols_ = size->cols;
  } else {
    rows_ = pc::kScreenRows;
    cols_ = pc::kScreenCols;
  }
  ForgetScreen();
}

// The view's first row for this frame; a view that moves is drawn anew.
void TerminalRenderer::FollowCursor(const pc::Frame& frame) {
  const int top = ViewTop(std::min(rows_, pc::kScreenRows), CursorOf(frame).row);
  if (top == view_top_) return;
  ForgetScreen();
  view_top_ = top;
}

// A text position as a cursor move on the terminal, whose first row shows the view's top.
std::string TerminalRenderer::CursorAt(Position at) const {
  return seq::CursorTo(at.row - view_top_ + 1, at.col);
}

// After a resize or a stop the terminal may show anything: forget it all.
void TerminalRenderer::ForgetScreen() {
  repaint_all_ = true;
  shown_notice_.clear();
  for (auto& known : shown_.known) known.reset();
  shown_.right_border_known.fill(false);
  shown_.lower_border_known = false;
  shown_.pen.reset();
  shown_.cursor.reset();
  cursor_shown_.reset();
  shape_.reset();
}

bool TerminalRenderer::TooSmall() const { return rows_ < kMinRows || cols_ < pc::kScreenCols; }

namespace {

// The screen's prompt: its last row with text at or above the cursor, without the
// blanks around it, as cells.
std::vector<std::uint8_t> PromptOf(const pc::Frame& frame) {
  for (int row = std::clamp(frame.cursor_row, 1, pc::kScreenRows); row >= 1; --row) {
    int first = 1;
    int last = pc::kScreenCols;
    while (last >= 1 && IsBlankGlyph(frame.at(row, last).ch)) --last;
    if (last == 0) continue;
    while (IsBlankGlyph(frame.at(row, first).ch)) ++first;
    std::vector<std::uint8_t> cells;
    for (int col = first; col <= last; ++col) cells.push_back(frame.at(row, col).ch);
    return cells;
  }
  return {};
}

// Columns a line of UTF-8 glyphs takes: one per character.
int NoticeColumns(std::string_view line) {
  return static_cast<int>(std::count_if(line.begin(), line.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
  }));
}

}  // namespace

// The notice's lines: the size wanted and, at a wait, what is awaited on the screen
// nobody can see (the title's prompt, the end's "Hit any key", the pause).
std::vector<std::string> TerminalRenderer::NoticeLines(const pc::Frame& frame) const {
  std::vector<std::string> lines = {"NUMINO needs a terminal of at least 80 x " +
                                    std::to_string(kMinRows) + " (now " + std::to_string(cols_) +
                                    " x " + std::to_string(rows_) + ")"};
  const auto width = static_cast<std::size_t>(cols_);
  if (frame.key_wait == pc::KeyWait::kPause) {
    lines.emplace_back("Paused: a key goes on");
  } else if (frame.key_wait == pc::KeyWait::kKey) {
    std::vector<std::uint8_t> prompt = PromptOf(frame);
    const std::string_view lead = "A key is awaited at: ";
    prompt.resize(std::min(prompt.size(), width > lead.size() ? width - lead.size() : 0));
    std::string line(lead.substr(0, std::min(lead.size(), width)));
    for (const std::uint8_t ch : prompt) line += Glyph(ch);
    lines.push_back(std::move(line));
  }
  if (lines.front().size() > width) lines.front().resize(width);
  if (lines.size() > static_cast<std::size_t>(rows_)) lines.resize(static_cast<std::size_t>(rows_));
  return lines;
}

void TerminalRenderer::AppendNotice(const pc::Frame& frame, std::string& out) {
  std::vector<std::string> lines = NoticeLines(frame);
  std::string joined;
  for (const std::string& line : lines) joined += line + '\n';
  if (joined == shown_notice_) return;
  out += seq::kSgrReset;
  out += seq::kEraseScreen;
  const int top = (rows_ + 1) / 2 - (static_cast<int>(lines.size()) - 1) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += seq::CursorTo(top + static_cast<int>(i), (cols_ - NoticeColumns(lines[i])) / 2 + 1);
    out += lines[i];
  }
  shown_.cursor.reset();
  shown_.pen.reset();
  shown_notice_ = std::move(joined);
}

// A new border colour: the border is drawn again (erases this frame makes in that
// colour count as drawing it).
void TerminalRenderer::NoteBorder(const pc::Frame& frame) {
  std::uint8_t border = frame.border & 15;
  if (border == shown_.border) return;
  shown_.right_border_known.fill(false);
  shown_.lower_border_known = false;
  shown_.border = border;
}

// The band scrolls through the terminal's own scrolling, so that a scrolling window
// costs one new row instead of a repaint of the whole band. Where erases fill in the
// current colours, the pen is first set to the blank the new rows hold in the frame, so
// that they come in as known blanks.
void TerminalRenderer::AppendScrolls(const pc::Frame& frame, std::string& out) {
  if (repaint_all_) return;
  for (pc::BandScroll band : frame.scrolls) {
    band.top = std::clamp(band.top, 1, pc::kScreenRows);
    band.bottom = std::clamp(band.bottom, band.top, pc::kScreenRows);
    if (band.count <= 0) continue;
    // Only the part of the band inside the view is on the terminal. Rows that come in
    // from below the view arrive as blanks all the same and are drawn afterwards.
    band.top = std::max(band.top, view_top_);
    band.bottom = std::min(band.bottom, ViewBottom());
    if (band.top > band.bottom) continue;
    // A one-row region is not a valid scroll region; a scroll of the whole band or more
    // leaves nothing worth moving.
    if (band.bottom <= band.top || band.count > band.bottom - band.top) {
      ScrollShadow(band, std::nullopt);
      continue;
    }
    std::optional<pc::Cell> fill;
    if (CanErase()) fill = CommonBlank(frame, band.bottom - band.count + 1, band.bottom, 1);
    if (fill) UsePen(PenOf(*fill), out);
    out += seq::ScrollRegion(band.top - view_top_ + 1, band.bottom - view_top_ + 1);
    if (caps_.linux_console) {
      out += CursorAt(Position{band.top, 1});
      out += seq::DeleteLines(band.count);
    } else {
      out += CursorAt(Position{band.bottom, 1});
      out += seq::ScrollUp(band.count);
    }
    out += seq::kResetScrollRegion;
    shown_.cursor.reset();  // homed by most terminals; positioned explicitly all the same
    ScrollShadow(band, fill);
  }
}

// The terminal scrolled whole rows, border columns included. The rows that came in are
// blanks in the pen's colours when `fill` says which, else unknown.
void TerminalRenderer::ScrollShadow(const pc::BandScroll& band, std::optional<pc::Cell> fill) {
  bool border_filled = fill && FillsBorder(PenOf(*fill));
  for (int row = band.top; row <= band.bottom; ++row) {
    int from = row + band.count;
    bool moved = from <= band.bottom;
    if (moved) {
      shown_.cells[pc::ScreenIndex(row)] = shown_.cells[pc::ScreenIndex(from)];
      shown_.known[pc::ScreenIndex(row)] = shown_.known[pc::ScreenIndex(from)];
    } else if (fill) {
      FillRow(row, 1, *fill);
    } else {
      shown_.known[pc::ScreenIndex(row)].reset();
    }
    shown_.right_border_known[pc::ScreenIndex(row)] =
        moved ? shown_.right_border_known[pc::ScreenIndex(from)] : border_filled;
  }
}

// Draws the cells and the border. When most rows change, also tries clearing the screen
// first to its most common blank, and sends whichever is shorter.
void TerminalRenderer::AppendScreen(const pc::Frame& frame, std::string& out) {
  const int worth_clearing = (ViewBottom() - view_top_ + 1) / 2;  // rows that change
  const FirstCols firsts = FirstsToDraw(frame);
  std::optional<pc::Cell> blank;
  if (CanErase() && std::count_if(firsts.begin(), firsts.end(), [](int col) {
                      return col <= pc::kScreenCols;
                    }) >= worth_clearing) {
    blank = CommonBlank(frame, view_top_, ViewBottom(), 1);
  }
  if (!blank) {
    AppendCells(frame, firsts, out);
    AppendBorder(out);
    return;
  }
  const Shown before = shown_;
  std::string cleared;
  AppendClear(*blank, cleared);
  AppendCells(frame, FirstsToDraw(frame), cleared);
  AppendBorder(cleared);
  const Shown after_clear = shown_;
  shown_ = before;
  std::string drawn;
  AppendCells(frame, firsts, drawn);
  AppendBorder(drawn);
  if (cleared.size() < drawn.size()) {
    shown_ = after_clear;
    out += cleared;
  } else {
    out += drawn;
  }
}

void TerminalRenderer::AppendClear(pc::Cell blank, std::string& out) {
  Pen pen = PenOf(blank);
  UsePen(pen, out);
  out += seq::kEraseScreen;
  for (int row = view_top_; row <= ViewBottom(); ++row) {
    FillRow(row, 1, blank);
  }
  shown_.right_border_known.fill(FillsBorder(pen));
  shown_.lower_border_known = FillsBorder(pen);
  shown_.cursor.reset();  // stays on most terminals, goes home on some
}

// `firsts`: each row's first column to draw, 81 for none.
void TerminalRenderer::AppendCells(const pc::Frame& frame, const FirstCols& firsts,
                                   std::string& out) {
  for (int row = view_top_; row <= ViewBottom(); ++row) {
    int first = firsts[pc::ScreenIndex(row)];
    if (first > pc::kScreenCols) continue;
    if (CanErase()) {
      AppendShortestRow(frame, row, first, out);
    } else {
      AppendRow(frame, row, first, out);
    }
  }
}

// A row drawn cell by cell, or erased to a blank from some column first: from its first
// cell to draw (to the blank most common from there on), or from the first cell to draw
// in its closing run of one blank. Each way is drawn and the shortest kept.
void TerminalRenderer::AppendShortestRow(const pc::Frame& frame, int row, int first,
                                         std::string& out) {
  const ShownRow before = SaveRow(row);
  // The closing run's first cell to draw, as the terminal shows the row before any way
  // is tried.
  const int run = ClosingRun(frame, row);
  const int run_from = run > first ? FirstToDraw(frame, row, run) : pc::kScreenCols + 1;
  std::string best;
  AppendRow(frame, row, first, best);
  ShownRow best_state = SaveRow(row);
  auto try_erasing = [&](int from, pc::Cell blank) {
    RestoreRow(row, before);
    if (ShowsBlankFrom(row, from, blank)) return;  // the erase would change nothing
    std::string bytes;
    EraseRowFrom(frame, Position{row, from}, blank, bytes);
    AppendRow(frame, row, first, bytes, best.size());
    if (bytes.size() >= best.size()) return;
    best = std::move(bytes);
    best_state = SaveRow(row);
  };
  if (std::optional<pc::Cell> blank = CommonBlank(frame, row, row, first))
    try_erasing(first, *blank);
  if (run_from <= pc::kScreenCols) try_erasing(run_from, frame.at(row, pc::kScreenCols));
  RestoreRow(row, best_state);
  out += best;
}

// The terminal shows the row as `blank` from column `from` to its end.
bool TerminalRenderer::ShowsBlankFrom(int row, int from, pc::Cell blank) const {
  for (int col = from; col <= pc::kScreenCols; ++col) {
    if (!Shows(row, col, blank)) return false;
  }
  return true;
}

// Draws the cells from column `first` on that the terminal does not show yet; stops
// once `out` holds `limit` bytes, when the way being tried can no longer be the shortest.
void TerminalRenderer::AppendRow(const pc::Frame& frame, int row, int first, std::string& out,
                                 std::size_t limit) {
  for (int col = first; col <= pc::kScreenCols && out.size() < limit; ++col) {
    const pc::Cell& want = frame.at(row, col);
    if (Shows(row, col, want)) continue;
    MoveTo(frame, Position{row, col}, out);
    PutCell(Position{row, col}, want, out);
  }
}

// Erases from `from` to the end of the terminal's line, border columns included.
void TerminalRenderer::EraseRowFrom(const pc::Frame& frame, Position from, pc::Cell blank,
                                    std::string& out) {
  MoveTo(frame, from, out);
  Pen pen = PenOf(blank);
  UsePen(pen, out);
  out += seq::kEraseLineRight;
  FillRow(from.row, from.col, blank);
  shown_.right_border_known[pc::ScreenIndex(from.row)] = FillsBorder(pen);
}

// The area right of and below the 80x25 text, in the border colour.
void TerminalRenderer::AppendBorder(std::string& out) {
  Pen pen = BorderPen();
  if (cols_ > pc::kScreenCols) {
    for (int row = view_top_; row <= ViewBottom(); ++row) {
      if (shown_.right_border_known[pc::ScreenIndex(row)]) continue;
      Position at{row, pc::kScreenCols + 1};
      out += CursorAt(at);
      UsePen(pen, out);
      if (CanErase()) {
        out += seq::kEraseLineRight;
        shown_.cursor = at;
      } else {
        PutSpaces(at, cols_ - pc::kScreenCols, out);
      }
      shown_.right_border_known[pc::ScreenIndex(row)] = true;
    }
  }
  if (rows_ > pc::kScreenRows && !shown_.lower_border_known) {
    for (int row = pc::kScreenRows + 1; row <= rows_; ++row) {
      out += seq::CursorTo(row, 1);
      UsePen(pen, out);
      if (CanErase()) {
        out += seq::kEraseBelow;
        shown_.cursor = Position{row, 1};
        break;
      }
      PutSpaces(Position{row, 1}, cols_, out);
    }
    shown_.lower_border_known = true;
  }
}

void TerminalRenderer::AppendCursor(const pc::Frame& frame, std::string& out) {
  if (!frame.cursor_visible || TooSmall()) {
    if (cursor_shown_ != false) out += seq::kHideCursor;
    cursor_shown_ = false;
    return;
  }
  Position at = CursorOf(frame);
  if (shown_.cursor != at) out += CursorAt(at);
  shown_.cursor = at;
  if (shape_ != frame.cursor_shape) {
    auto style = frame.cursor_shape == pc::CursorShape::kHalfBlock ? seq::CursorStyle::kHalfBlock
                                                                   : seq::CursorStyle::kUnderline;
    out += seq::SetCursorStyle(style, caps_.linux_console);
    shape_ = frame.cursor_shape;
  }
  if (cursor_shown_ != true) out += seq::kShowCursor;
  cursor_shown_ = true;
}

// Gets the terminal's cursor to `target`: by writing the few unchanged cells in between
// when that is shorter than a cursor move, else by a cursor move.
void TerminalRenderer::MoveTo(const pc::Frame& frame, Position target, std::string& out) {
  if (shown_.cursor == target) return;
  std::string move = CursorAt(target);
  if (CanBridge(frame, target, move.size())) {
    for (int col = shown_.cursor->col; col < target.col; ++col) {
      PutCell(Position{target.row, col}, frame.at(target.row, col), out);
    }
    return;
  }
  out += move;
  shown_.cursor = target;
}

bool TerminalRenderer::CanBridge(const pc::Frame& frame, Position target,
                                 std::size_t move_cost) const {
  const auto& cursor = shown_.cursor;
  if (!cursor || !shown_.pen || cursor->row != target.row || cursor->col > target.col) {
    return false;
  }
  std::size_t cost = 0;
  for (int col = cursor->col; col < target.col; ++col) {
    const pc::Cell& cell = frame.at(target.row, col);
    if (PenOf(cell) != *shown_.pen) return false;
    cost += Glyph(cell.ch).size();
    if (cost >= move_cost) return false;
  }
  return true;
}

// Sends only the attributes that differ from what the terminal draws with now.
void TerminalRenderer::UsePen(Pen pen, std::string& out) {
  const auto& now = shown_.pen;
  if (now == pen) return;
  seq::Sgr sgr;
  bool all = !now;
  if (all) sgr.Reset();
  if (all ? pen.blink : pen.blink != now->blink) sgr.Blink(pen.blink);
  // The Linux console turns SGR 90-97 into bold as well and keeps that bold through a
  // later SGR 30-37, and it maps 24-bit colours to its sixteen by its own rounding (brown
  // would become red): there the bright half of a foreground is bold, always stated.
  const bool rgb = caps_.truecolor && !caps_.linux_console;
  if (!caps_.no_color && (all || pen.fg != now->fg)) {
    if (rgb) {
      sgr.ForegroundRgb(pc::kPalette[pen.fg]);
    } else if (caps_.linux_console) {
      bool bright = (pen.fg & 8) != 0;
      if (all ? bright : bright != ((now->fg & 8) != 0)) sgr.Bright(bright);
      sgr.Foreground(AnsiColour(pen.fg & 7));
    } else {
      sgr.Foreground(AnsiColour(pen.fg));
    }
  }
  if (!caps_.no_color && (all || pen.bg != now->bg)) {
    if (rgb) {
      sgr.BackgroundRgb(pc::kPalette[pen.bg]);
    } else {
      sgr.Background(AnsiColour(pen.bg));
    }
  }
  out += sgr.str();
  shown_.pen = pen;
}

void TerminalRenderer::PutCell(Position at, pc::Cell cell, std::string& out) {
  UsePen(PenOf(cell), out);
  out += Glyph(cell.ch);
  shown_.cells[pc::ScreenIndex(at.row)][pc::ScreenIndex(at.col)] = cell;
  shown_.known[pc::ScreenIndex(at.row)].set(pc::ScreenIndex(at.col));
  AdvanceCursor(1);
}

void TerminalRenderer::PutSpaces(Position at, int count, std::string& out) {
  shown_.cursor = at;
  out.append(static_cast<std::size_t>(count), ' ');
  AdvanceCursor(count);
}

// After the text's last column or the terminal's, the cursor waits in the deferred-wrap
// state that terminals treat differently: the next write positions it explicitly.
void TerminalRenderer::AdvanceCursor(int columns) {
  auto& cursor = shown_.cursor;
  if (!cursor) return;
  int from = cursor->col;
  cursor->col += columns;
  int last = cursor->col - 1;
  if (last >= cols_ || (from <= pc::kScreenCols && last >= pc::kScreenCols)) cursor.reset();
}

// Columns from_col..80 of the row hold `blank`, known.
void TerminalRenderer::FillRow(int row, int from_col, pc::Cell blank) {
  auto& cells = shown_.cells[pc::ScreenIndex(row)];
  std::fill(cells.begin() + (from_col - 1), cells.end(), blank);
  shown_.known[pc::ScreenIndex(row)] |= RowKnown().set() << pc::ScreenIndex(from_col);
}

TerminalRenderer::ShownRow TerminalRenderer::SaveRow(int row) const {
  return ShownRow{shown_.cells[pc::ScreenIndex(row)], shown_.known[pc::ScreenIndex(row)],
                  shown_.right_border_known[pc::ScreenIndex(row)], shown_.pen, shown_.cursor};
}

void TerminalRenderer::RestoreRow(int row, const ShownRow& saved) {
  shown_.cells[pc::ScreenIndex(row)] = saved.cells;
  shown_.known[pc::ScreenIndex(row)] = saved.known;
  shown_.right_border_known[pc::ScreenIndex(row)] = saved.right_border_known;
  shown_.pen = saved.pen;
  shown_.cursor = saved.cursor;
}

// The terminal shows `want` there: the same cell, or one that looks the same (the same
// glyph in the same colours).
inline bool TerminalRenderer::Shows(int row, int col, pc::Cell want) const {
  if (!shown_.known[pc::ScreenIndex(row)][pc::ScreenIndex(col)]) return false;
  const pc::Cell shown = shown_.cells[pc::ScreenIndex(row)][pc::ScreenIndex(col)];
  if (shown == want) return true;
  return PenOf(shown) == PenOf(want) && Glyph(shown.ch) == Glyph(want.ch);
}

// The first column from `col` on that the terminal does not show yet; 81 for none.
int TerminalRenderer::FirstToDraw(const pc::Frame& frame, int row, int col) const {
  // Most rows of a frame are as the terminal shows them, cell for cell.
  const auto index = pc::ScreenIndex(row);
  if (col == 1 && shown_.known[index].all() &&
      std::memcmp(shown_.cells[index].data(), frame.cells[index].data(), sizeof(RowCells)) == 0) {
    return pc::kScreenCols + 1;
  }
  while (col <= pc::kScreenCols && Shows(row, col, frame.at(row, col))) ++col;
  return col;
}

// Where the row's closing run of erasable cells in the last cell's colours starts; 81
// when the last cell is not erasable.
int TerminalRenderer::ClosingRun(const pc::Frame& frame, int row) const {
  const pc::Cell last = frame.at(row, pc::kScreenCols);
  if (!Erasable(last)) return pc::kScreenCols + 1;
  int start = pc::kScreenCols;
  while (start > 1 && Erasable(frame.at(row, start - 1)) &&
         PenOf(frame.at(row, start - 1)) == PenOf(last)) {
    --start;
  }
  return start;
}

TerminalRenderer::FirstCols TerminalRenderer::FirstsToDraw(const pc::Frame& frame) const {
  FirstCols firsts;
  firsts.fill(pc::kScreenCols + 1);  // rows outside the view are not drawn
  for (int row = view_top_; row <= ViewBottom(); ++row) {
    firsts[pc::ScreenIndex(row)] = FirstToDraw(frame, row, 1);
  }
  return firsts;
}

// A cell an erase can make: a space glyph that does not blink (erased cells never do).
// The Linux console erases without its bold, so there the foreground must be dim too.
inline bool TerminalRenderer::Erasable(pc::Cell cell) const {
  if (caps_.linux_console && (cell.attr & 0x08) != 0) return false;
  return (cell.attr & 0x80) == 0 && space_glyphs_[cell.ch];
}

// The erasable cell that appears most often in rows top..bottom from column `from_col`;
// of equally common ones, the lowest attribute.
std::optional<pc::Cell> TerminalRenderer::CommonBlank(const pc::Frame& frame, int top, int bottom,
                                                      int from_col) const {
  std::array<std::uint16_t, 128> count{};  // by attribute: an erasable cell never blinks
  std::uint16_t most = 0;
  std::uint8_t most_attr = 0;
  // Counted run by run: a blank row is a long run of one cell.
  for (int row = top; row <= bottom; ++row) {
    const auto& cells = frame.cells[pc::ScreenIndex(row)];
    for (auto at = cells.begin() + pc::ScreenIndex(from_col); at != cells.end();) {
      const pc::Cell cell = *at;
      const auto end = std::find_if(at + 1, cells.end(), [cell](pc::Cell c) { return c != cell; });
      const auto run = static_cast<std::uint16_t>(end - at);
      at = end;
      if (!Erasable(cell)) continue;
      const std::uint16_t n = count[cell.attr] = static_cast<std::uint16_t>(count[cell.attr] + run);
      if (n > most || (n == most && cell.attr < most_attr)) {
        most = n;
        most_attr = cell.attr;
      }
    }
  }
  if (most == 0) return std::nullopt;
  return pc::Cell{' ', most_attr};
}

// Spaces in the border colour: only the background shows, so the foreground stays.
TerminalRenderer::Pen TerminalRenderer::BorderPen() const {
  if (caps_.no_color) return Pen{0, 0, false};
  return Pen{shown_.pen ? shown_.pen->fg : std::uint8_t{7}, shown_.border, false};
}

// An erase with `pen` leaves the border columns in the border colour.
bool TerminalRenderer::FillsBorder(Pen pen) const { return pen.bg == BorderPen().bg; }

inline TerminalRenderer::Pen TerminalRenderer::PenOf(pc::Cell cell) const {
  if (caps_.no_color) return Pen{0, 0, (cell.attr & 0x80) != 0};
  return Pen{static_cast<std::uint8_t>(cell.attr & 15),
             static_cast<std::uint8_t>((cell.attr >> 4) & 7), (cell.attr & 0x80) != 0};
}

TerminalRenderer::Position TerminalRenderer::CursorOf(const pc::Frame& frame) const {
  return Position{std::clamp(frame.cursor_row, 1, pc::kScreenRows),
                  std::clamp(frame.cursor_col, 1, pc::kScreenCols)};
}

void TerminalRenderer::Write(std::string_view bytes) {
  // Also with nothing to draw: the writer may have bytes of its own waiting.
  const WriteOutcome outcome = writer_ ? writer_(bytes) : WriteAll(out_fd_, bytes);
  bytes_written_ += outcome.written;
  if (write_error_ == 0) write_error_ = outcome.error;
}

}  // namespace terminal
