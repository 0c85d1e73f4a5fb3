#include "terminal/screen/rasterizer.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/cp437.hpp"
#include "pc/palette.hpp"
#include "terminal/session/sequences.hpp"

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

Position CursorOf(const pc::Frame& frame) {
  return Position{std::clamp(frame.cursor_row, 1, pc::kScreenRows),
                  std::clamp(frame.cursor_col, 1, pc::kScreenCols)};
}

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

// One frame drawn against one shadow: the ways of drawing it are tried on the shadow,
// which ends as the terminal will show the bytes kept.
class Rasterizer::Pass {
 public:
  Pass(const Rasterizer& rasterizer, ScreenShadow& shown)
      : caps_(rasterizer.caps_),
        glyphs_(rasterizer.glyphs_),
        space_glyphs_(rasterizer.space_glyphs_),
        shown_(shown) {}

  std::string Draw(pc::Frame& frame);
  void AppendEnd(const pc::Frame& frame, std::string& out);

 private:
  using FirstCols = std::array<int, pc::kScreenRows>;

  void AppendEndRows(const pc::Frame& frame, std::string& out) const;
  std::string CursorAt(Position at) const;
  std::vector<std::string> NoticeLines(const pc::Frame& frame) const;
  void AppendNotice(const pc::Frame& frame, std::string& out);
  void AppendScrolls(const pc::Frame& frame, std::string& out);
  void AppendScreen(const pc::Frame& frame, std::string& out);
  void AppendClear(pc::Cell blank, std::string& out);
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

  const TerminalCapabilities& caps_;
  const std::array<std::string_view, 256>& glyphs_;
  const std::bitset<256>& space_glyphs_;
  ScreenShadow& shown_;
};

Rasterizer::Rasterizer(TerminalCapabilities caps) : caps_(caps) {
  for (std::size_t code = 0; code < glyphs_.size(); ++code) {
    glyphs_[code] = GlyphOn(caps_, static_cast<std::uint8_t>(code));
    space_glyphs_[code] = glyphs_[code] == " ";
  }
}

std::string Rasterizer::Draw(pc::Frame& frame, ScreenShadow& shown) const {
  return Pass(*this, shown).Draw(frame);
}

std::string Rasterizer::Finish(pc::Frame& frame, ScreenShadow& shown) const {
  Pass pass(*this, shown);
  std::string out = pass.Draw(frame);
  pass.AppendEnd(frame, out);
  return out;
}

// One frame's bytes: nothing at all when the terminal already shows the frame.
std::string Rasterizer::Pass::Draw(pc::Frame& frame) {
  std::string body;
  body.reserve(256);  // a frame that answers a key, without growing on the way
  if (shown_.TooSmall()) {
    AppendNotice(frame, body);
  } else {
    // The view's first row for this frame; a view that moves is drawn anew.
    shown_.MoveView(ViewTop(std::min(shown_.size.rows, pc::kScreenRows), CursorOf(frame).row));
    if (shown_.repaint_all) {
      // Whatever state an earlier program or an interrupted frame left behind.
      body += seq::kResetScrollRegion;
      shown_.cursor.reset();
      shown_.pen.reset();
    }
    // A new border colour: the border is drawn again (erases this frame makes in that
    // colour count as drawing it).
    shown_.NoteBorder(frame.border & 15);
    AppendScrolls(frame, body);
    AppendScreen(frame, body);
    shown_.repaint_all = false;
  }
  frame.scrolls.clear();

  std::string out;
  out.reserve(body.size() + 64);  // the cursor's sequences and the frame's markers
  out += seq::kBeginSynchronized;
  if (!body.empty() && shown_.cursor_shown != false) {
    out += seq::kHideCursor;
    shown_.cursor_shown = false;
  }
  out += body;
  AppendCursor(frame, out);
  if (out.size() == seq::kBeginSynchronized.size()) return {};
  out += seq::kEndSynchronized;
  return out;
}

// After the last frame: the cursor shown at the frame's cursor, colours and cursor shape
// the terminal's defaults; or the end screen as lines where the notice stood.
void Rasterizer::Pass::AppendEnd(const pc::Frame& frame, std::string& out) {
  out += seq::kSgrReset;
  out += seq::SetCursorStyle(seq::CursorStyle::kTerminalDefault, caps_.linux_console);
  if (shown_.TooSmall()) {
    AppendEndRows(frame, out);
    shown_.Forget();
  } else {
    Position at = CursorOf(frame);
    out += CursorAt(at);
    shown_.pen.reset();
    shown_.shape.reset();
    shown_.cursor = at;
  }
  out += seq::kShowCursor;
  shown_.cursor_shown = true;
}

// The end screen as lines of text in the terminal's colours, in place of the notice:
// from the first row that holds text to the cursor's row, each without its trailing
// blanks. The terminal scrolls what does not fit, and a line end follows the last row
// when it holds text, so that what comes next starts on a line of its own.
void Rasterizer::Pass::AppendEndRows(const pc::Frame& frame, std::string& out) const {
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

// A text position as a cursor move on the terminal, whose first row shows the view's top.
std::string Rasterizer::Pass::CursorAt(Position at) const {
  return seq::CursorTo(at.row - shown_.view_top + 1, at.col);
}

// The notice's lines: the size wanted and, at a wait, what is awaited on the screen
// nobody can see (the title's prompt, the end's "Hit any key", the pause).
std::vector<std::string> Rasterizer::Pass::NoticeLines(const pc::Frame& frame) const {
  std::vector<std::string> lines = {
      "NUMINO needs a terminal of at least 80 x " + std::to_string(kMinRows) + " (now " +
      std::to_string(shown_.size.cols) + " x " + std::to_string(shown_.size.rows) + ")"};
  const auto width = static_cast<std::size_t>(shown_.size.cols);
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
  if (lines.size() > static_cast<std::size_t>(shown_.size.rows))
    lines.resize(static_cast<std::size_t>(shown_.size.rows));
  return lines;
}

void Rasterizer::Pass::AppendNotice(const pc::Frame& frame, std::string& out) {
  std::vector<std::string> lines = NoticeLines(frame);
  std::string joined;
  for (const std::string& line : lines) joined += line + '\n';
  if (joined == shown_.notice) return;
  out += seq::kSgrReset;
  out += seq::kEraseScreen;
  const int top = (shown_.size.rows + 1) / 2 - (static_cast<int>(lines.size()) - 1) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += seq::CursorTo(top + static_cast<int>(i),
                         (shown_.size.cols - NoticeColumns(lines[i])) / 2 + 1);
    out += lines[i];
  }
  shown_.cursor.reset();
  shown_.pen.reset();
  shown_.notice = std::move(joined);
}

// The band scrolls through the terminal's own scrolling, so that a scrolling window
// costs one new row instead of a repaint of the whole band. Where erases fill in the
// current colours, the pen is first set to the blank the new rows hold in the frame, so
// that they come in as known blanks.
void Rasterizer::Pass::AppendScrolls(const pc::Frame& frame, std::string& out) {
  if (shown_.repaint_all) return;
  for (pc::BandScroll band : frame.scrolls) {
    band.top = std::clamp(band.top, 1, pc::kScreenRows);
    band.bottom = std::clamp(band.bottom, band.top, pc::kScreenRows);
    if (band.count <= 0) continue;
    // Only the part of the band inside the view is on the terminal. Rows that come in
    // from below the view arrive as blanks all the same and are drawn afterwards.
    band.top = std::max(band.top, shown_.view_top);
    band.bottom = std::min(band.bottom, shown_.ViewBottom());
    if (band.top > band.bottom) continue;
    // A one-row region is not a valid scroll region; a scroll of the whole band or more
    // leaves nothing worth moving.
    if (band.bottom <= band.top || band.count > band.bottom - band.top) {
      shown_.Scroll(band, std::nullopt, false);
      continue;
    }
    std::optional<pc::Cell> fill;
    if (CanErase()) fill = CommonBlank(frame, band.bottom - band.count + 1, band.bottom, 1);
    if (fill) UsePen(PenOf(*fill), out);
    out += seq::ScrollRegion(band.top - shown_.view_top + 1, band.bottom - shown_.view_top + 1);
    if (caps_.linux_console) {
      out += CursorAt(Position{band.top, 1});
      out += seq::DeleteLines(band.count);
    } else {
      out += CursorAt(Position{band.bottom, 1});
      out += seq::ScrollUp(band.count);
    }
    out += seq::kResetScrollRegion;
    shown_.cursor.reset();  // homed by most terminals; positioned explicitly all the same
    shown_.Scroll(band, fill, fill && FillsBorder(PenOf(*fill)));
  }
}

// Draws the cells and the border. When most rows change, also tries clearing the screen
// first to its most common blank, and sends whichever is shorter.
void Rasterizer::Pass::AppendScreen(const pc::Frame& frame, std::string& out) {
  const int worth_clearing = (shown_.ViewBottom() - shown_.view_top + 1) / 2;  // rows that change
  const FirstCols firsts = FirstsToDraw(frame);
  std::optional<pc::Cell> blank;
  if (CanErase() && std::count_if(firsts.begin(), firsts.end(), [](int col) {
                      return col <= pc::kScreenCols;
                    }) >= worth_clearing) {
    blank = CommonBlank(frame, shown_.view_top, shown_.ViewBottom(), 1);
  }
  if (!blank) {
    AppendCells(frame, firsts, out);
    AppendBorder(out);
    return;
  }
  const ScreenShadow before = shown_;
  std::string cleared;
  AppendClear(*blank, cleared);
  AppendCells(frame, FirstsToDraw(frame), cleared);
  AppendBorder(cleared);
  const ScreenShadow after_clear = shown_;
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

void Rasterizer::Pass::AppendClear(pc::Cell blank, std::string& out) {
  Pen pen = PenOf(blank);
  UsePen(pen, out);
  out += seq::kEraseScreen;
  for (int row = shown_.view_top; row <= shown_.ViewBottom(); ++row) {
    shown_.FillRow(row, 1, blank);
  }
  shown_.right_border_known.fill(FillsBorder(pen));
  shown_.lower_border_known = FillsBorder(pen);
  shown_.cursor.reset();  // stays on most terminals, goes home on some
}

// `firsts`: each row's first column to draw, 81 for none.
void Rasterizer::Pass::AppendCells(const pc::Frame& frame, const FirstCols& firsts,
                                   std::string& out) {
  for (int row = shown_.view_top; row <= shown_.ViewBottom(); ++row) {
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
void Rasterizer::Pass::AppendShortestRow(const pc::Frame& frame, int row, int first,
                                         std::string& out) {
  const ScreenShadow::Row before = shown_.SaveRow(row);
  // The closing run's first cell to draw, as the terminal shows the row before any way
  // is tried.
  const int run = ClosingRun(frame, row);
  const int run_from = run > first ? FirstToDraw(frame, row, run) : pc::kScreenCols + 1;
  std::string best;
  AppendRow(frame, row, first, best);
  ScreenShadow::Row best_state = shown_.SaveRow(row);
  auto try_erasing = [&](int from, pc::Cell blank) {
    shown_.RestoreRow(row, before);
    if (ShowsBlankFrom(row, from, blank)) return;  // the erase would change nothing
    std::string bytes;
    EraseRowFrom(frame, Position{row, from}, blank, bytes);
    AppendRow(frame, row, first, bytes, best.size());
    if (bytes.size() >= best.size()) return;
    best = std::move(bytes);
    best_state = shown_.SaveRow(row);
  };
  if (std::optional<pc::Cell> blank = CommonBlank(frame, row, row, first))
    try_erasing(first, *blank);
  if (run_from <= pc::kScreenCols) try_erasing(run_from, frame.at(row, pc::kScreenCols));
  shown_.RestoreRow(row, best_state);
  out += best;
}

// The terminal shows the row as `blank` from column `from` to its end.
inline bool Rasterizer::Pass::ShowsBlankFrom(int row, int from, pc::Cell blank) const {
  for (int col = from; col <= pc::kScreenCols; ++col) {
    if (!Shows(row, col, blank)) return false;
  }
  return true;
}

// Draws the cells from column `first` on that the terminal does not show yet; stops
// once `out` holds `limit` bytes, when the way being tried can no longer be the shortest.
void Rasterizer::Pass::AppendRow(const pc::Frame& frame, int row, int first, std::string& out,
                                 std::size_t limit) {
  for (int col = first; col <= pc::kScreenCols && out.size() < limit; ++col) {
    const pc::Cell& want = frame.at(row, col);
    if (Shows(row, col, want)) continue;
    MoveTo(frame, Position{row, col}, out);
    PutCell(Position{row, col}, want, out);
  }
}

// Erases from `from` to the end of the terminal's line, border columns included.
void Rasterizer::Pass::EraseRowFrom(const pc::Frame& frame, Position from, pc::Cell blank,
                                    std::string& out) {
  MoveTo(frame, from, out);
  Pen pen = PenOf(blank);
  UsePen(pen, out);
  out += seq::kEraseLineRight;
  shown_.FillRow(from.row, from.col, blank);
  shown_.right_border_known[pc::ScreenIndex(from.row)] = FillsBorder(pen);
}

// The area right of and below the 80x25 text, in the border colour.
void Rasterizer::Pass::AppendBorder(std::string& out) {
  Pen pen = BorderPen();
  if (shown_.size.cols > pc::kScreenCols) {
    for (int row = shown_.view_top; row <= shown_.ViewBottom(); ++row) {
      if (shown_.right_border_known[pc::ScreenIndex(row)]) continue;
      Position at{row, pc::kScreenCols + 1};
      out += CursorAt(at);
      UsePen(pen, out);
      if (CanErase()) {
        out += seq::kEraseLineRight;
        shown_.cursor = at;
      } else {
        PutSpaces(at, shown_.size.cols - pc::kScreenCols, out);
      }
      shown_.right_border_known[pc::ScreenIndex(row)] = true;
    }
  }
  if (shown_.size.rows > pc::kScreenRows && !shown_.lower_border_known) {
    for (int row = pc::kScreenRows + 1; row <= shown_.size.rows; ++row) {
      out += seq::CursorTo(row, 1);
      UsePen(pen, out);
      if (CanErase()) {
        out += seq::kEraseBelow;
        shown_.cursor = Position{row, 1};
        break;
      }
      PutSpaces(Position{row, 1}, shown_.size.cols, out);
    }
    shown_.lower_border_known = true;
  }
}

void Rasterizer::Pass::AppendCursor(const pc::Frame& frame, std::string& out) {
  if (!frame.cursor_visible || shown_.TooSmall()) {
    if (shown_.cursor_shown != false) out += seq::kHideCursor;
    shown_.cursor_shown = false;
    return;
  }
  Position at = CursorOf(frame);
  if (shown_.cursor != at) out += CursorAt(at);
  shown_.cursor = at;
  if (shown_.shape != frame.cursor_shape) {
    auto style = frame.cursor_shape == pc::CursorShape::kHalfBlock ? seq::CursorStyle::kHalfBlock
                                                                   : seq::CursorStyle::kUnderline;
    out += seq::SetCursorStyle(style, caps_.linux_console);
    shown_.shape = frame.cursor_shape;
  }
  if (shown_.cursor_shown != true) out += seq::kShowCursor;
  shown_.cursor_shown = true;
}

// Gets the terminal's cursor to `target`: by writing the few unchanged cells in between
// when that is shorter than a cursor move, else by a cursor move.
void Rasterizer::Pass::MoveTo(const pc::Frame& frame, Position target, std::string& out) {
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

bool Rasterizer::Pass::CanBridge(const pc::Frame& frame, Position target,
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
void Rasterizer::Pass::UsePen(Pen pen, std::string& out) {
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

void Rasterizer::Pass::PutCell(Position at, pc::Cell cell, std::string& out) {
  UsePen(PenOf(cell), out);
  out += Glyph(cell.ch);
  shown_.Put(at, cell);
}

void Rasterizer::Pass::PutSpaces(Position at, int count, std::string& out) {
  shown_.cursor = at;
  out.append(static_cast<std::size_t>(count), ' ');
  shown_.AdvanceCursor(count);
}

// The terminal shows `want` there: the same cell, or one that looks the same (the same
// glyph in the same colours).
inline bool Rasterizer::Pass::Shows(int row, int col, pc::Cell want) const {
  if (!shown_.known[pc::ScreenIndex(row)][pc::ScreenIndex(col)]) return false;
  const pc::Cell shown = shown_.cells[pc::ScreenIndex(row)][pc::ScreenIndex(col)];
  if (shown == want) return true;
  return PenOf(shown) == PenOf(want) && Glyph(shown.ch) == Glyph(want.ch);
}

// The first column from `col` on that the terminal does not show yet; 81 for none.
int Rasterizer::Pass::FirstToDraw(const pc::Frame& frame, int row, int col) const {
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
int Rasterizer::Pass::ClosingRun(const pc::Frame& frame, int row) const {
  const pc::Cell last = frame.at(row, pc::kScreenCols);
  if (!Erasable(last)) return pc::kScreenCols + 1;
  int start = pc::kScreenCols;
  while (start > 1 && Erasable(frame.at(row, start - 1)) &&
         PenOf(frame.at(row, start - 1)) == PenOf(last)) {
    --start;
  }
  return start;
}

Rasterizer::Pass::FirstCols Rasterizer::Pass::FirstsToDraw(const pc::Frame& frame) const {
  FirstCols firsts;
  firsts.fill(pc::kScreenCols + 1);  // rows outside the view are not drawn
  for (int row = shown_.view_top; row <= shown_.ViewBottom(); ++row) {
    firsts[pc::ScreenIndex(row)] = FirstToDraw(frame, row, 1);
  }
  return firsts;
}

// A cell an erase can make: a space glyph that does not blink (erased cells never do).
// The Linux console erases without its bold, so there the foreground must be dim too.
inline bool Rasterizer::Pass::Erasable(pc::Cell cell) const {
  if (caps_.linux_console && (cell.attr & 0x08) != 0) return false;
  return (cell.attr & 0x80) == 0 && space_glyphs_[cell.ch];
}

// The erasable cell that appears most often in rows top..bottom from column `from_col`;
// of equally common ones, the lowest attribute.
std::optional<pc::Cell> Rasterizer::Pass::CommonBlank(const pc::Frame& frame, int top, int bottom,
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
Pen Rasterizer::Pass::BorderPen() const {
  if (caps_.no_color) return Pen{0, 0, false};
  return Pen{shown_.pen ? shown_.pen->fg : std::uint8_t{7}, shown_.border, false};
}

// An erase with `pen` leaves the border columns in the border colour.
bool Rasterizer::Pass::FillsBorder(Pen pen) const { return pen.bg == BorderPen().bg; }

inline Pen Rasterizer::Pass::PenOf(pc::Cell cell) const {
  if (caps_.no_color) return Pen{0, 0, (cell.attr & 0x80) != 0};
  return Pen{static_cast<std::uint8_t>(cell.attr & 15),
             static_cast<std::uint8_t>((cell.attr >> 4) & 7), (cell.attr & 0x80) != 0};
}

}  // namespace terminal
