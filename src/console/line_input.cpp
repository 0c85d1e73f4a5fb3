/*
 * Prints a prompt, lets the user edit one line on the screen and splits it at commas into text
 * values, asking again when their number does not fit. Each key is looked up in a table that gives
 * an action and its effect on insert mode. Typed characters gather in a pool while more keys are
 * queued and enter the line before any other action runs. The line may cover several screen rows,
 * here called stretches; the editor remembers the row of each and corrects them when its own
 * writing scrolls the print window.
 */
#include "console/line_input.hpp"

#include <algorithm>
#include <utility>

namespace console {

namespace {

constexpr int kColumns = pc::kScreenCols;
constexpr int kPastRightEdge = kColumns + 1;
constexpr int kGone = 0;  // a stretch row the print window has scrolled away
constexpr std::size_t kTabStop = 8;

// The control code of a key: Ctrl('M') is 77 - 64 = 13, Ctrl('[') is 91 - 64 = 27.
constexpr std::uint8_t Ctrl(char key) { return static_cast<std::uint8_t>(key - '@'); }

bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t SkipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// After a quoted value next lies just past the closing quote; after any other it lies on the comma
// or at the end of the line, and ParseTextTargets checks what stands there.
struct ParsedValue {
  std::string text;
  std::size_t next;  // where parsing goes on
};

// A quoted value runs to the closing quote or the end of the line, untrimmed; any other
// runs to a comma or the end, without its trailing spaces (tabs stay).
ParsedValue ReadTextValue(std::string_view line, std::size_t at) {
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    // Without a closing quote the value swallows later commas too, so a target after it finds
    // nothing and the line is refused.
    if (close == std::string_view::npos) return {std::string(line.substr(at + 1)), line.size()};
    return {std::string(line.substr(at + 1, close - at - 1)), close + 1};
  }
  // min turns npos, when no comma follows, into the line's length. From "ab  ,c" at 0 the text is
  // "ab" and next is 4, the comma.
  const std::size_t end = std::min(line.find(',', at), line.size());
  std::size_t last = end;
  while (last > at && line[last - 1] == ' ') --last;
  return {std::string(line.substr(at, last - at)), end};
}

// Prompt text is screen output: the printer echo and the plain stream get it too.
void PrintPrompt(TextScreen& screen, std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    screen.PutChar(ch);
    screen.Echo(ch);
  }
  screen.StreamText(text);
}

std::string ReadLine(TextScreen& screen, KeySupply& keys) {
  LineEditor editor(screen, keys);
  for (;;) {
    const KeyCode key = keys.WaitKey();
    // KeyWaiting is asked after the key was taken, so it tells of the keys behind it. An end of
    // input or a break leaves by exception, and the line is lost.
    switch (editor.Feed(key, keys.KeyWaiting())) {
      case LineEditor::Outcome::kContinue: break;
      case LineEditor::Outcome::kDone: return editor.line();
      case LineEditor::Outcome::kBreak: throw BreakRequested{};
    }
  }
}

}  // namespace

// --- The key table ---

struct LineEditor::Actions {
  using Action = Outcome (*)(LineEditor&, KeyCode);
  // What a key does to insert mode after its action has run: leave it, end it or switch it over.
  enum class Flag : std::uint8_t { kKept, kCleared, kTurnedOver };
  // Keys with a character code are told apart by it, the others by their scan code.
  enum class By : std::uint8_t { kCharacter, kScanCode };
  struct Row {
    By by;
    std::uint8_t first;
    std::uint8_t last;
    Action action;
    Flag flag;
  };

  static Outcome Type(LineEditor& e, KeyCode key) {
    // A full pool is drawn before the character is added, so typing never takes it past kPoolSize.
    if (e.pool_.size() == kPoolSize) e.DrawPool();
    e.pool_.push_back(static_cast<char>(key.ch));
    return Outcome::kContinue;
  }

  // The line is taken whole; the printer echo gets the rest from the cursor, then all.
  static Outcome Enter(LineEditor& e, KeyCode) {
    const std::size_t from = e.cursor_;
    e.Redraw(from, e.line_.size());
    const std::string_view line = e.line_;
    // With ABCD and the cursor at 2 the echo gets CD and then ABCD; with the cursor at the end it
    // gets the line once.
    for (const char c : line.substr(from)) e.screen_.Echo(static_cast<std::uint8_t>(c));
    for (const char c : line) e.screen_.Echo(static_cast<std::uint8_t>(c));
    e.screen_.StreamText(line);
    return Outcome::kDone;
  }

  // At position 0 it takes the character under the cursor instead.
  static Outcome Backspace(LineEditor& e, KeyCode) {
    if (e.line_.empty()) return Outcome::kContinue;
    const std::size_t old_length = e.line_.size();
    if (e.cursor_ > 0) --e.cursor_;
    e.line_.erase(e.cursor_, 1);
    // old_length dates from before the erase, so Redraw also blanks the cell given up: ABC cut to
    // AC draws C at 1 and a space at 2.
    e.Redraw(e.cursor_, old_length);
    return Outcome::kContinue;
  }

  static Outcome Delete(LineEditor& e, KeyCode) {
    if (e.cursor_ == e.line_.size()) return Outcome::kContinue;
    const std::size_t old_length = e.line_.size();
    e.line_.erase(e.cursor_, 1);
    e.Redraw(e.cursor_, old_length);
    return Outcome::kContinue;
  }

  static Outcome Left(LineEditor& e, KeyCode) {
    return MoveTo(e, e.cursor_ > 0 ? e.cursor_ - 1 : 0);
  }

  static Outcome Right(LineEditor& e, KeyCode) {
    if (e.cursor_ < e.line_.size()) return MoveTo(e, e.cursor_ + 1);
    return EnterSpaces(e, 1);
  }

  static Outcome Home(LineEditor& e, KeyCode) { return MoveTo(e, 0); }
  static Outcome End(LineEditor& e, KeyCode) { return MoveTo(e, e.line_.size()); }

  static Outcome WordLeft(LineEditor& e, KeyCode) {
    // Back over the gap, then over the word: in "one, two" position 5 leads to 0 and position 7 to
    // 5.
    std::size_t at = e.cursor_;
    while (at > 0 && !IsWordChar(e.line_[at - 1])) --at;
    while (at > 0 && IsWordChar(e.line_[at - 1])) --at;
    return MoveTo(e, at);
  }

  static Outcome WordRight(LineEditor& e, KeyCode) {
    std::size_t at = e.cursor_;
    while (at < e.line_.size() && IsWordChar(e.line_[at])) ++at;
    while (at < e.line_.size() && !IsWordChar(e.line_[at])) ++at;
    return MoveTo(e, at);
  }

  static Outcome EraseToEnd(LineEditor& e, KeyCode) {
    const std::size_t old_length = e.line_.size();
    e.line_.resize(e.cursor_);
    e.Redraw(e.cursor_, old_length);
    return Outcome::kContinue;
  }

  static Outcome EraseLine(LineEditor& e, KeyCode) {
    const std::size_t old_length = e.line_.size();
    e.line_.clear();
    // Must come before Redraw, which ends by placing the cursor; the old position could lie past
    // the end of the emptied line.
    e.cursor_ = 0;
    e.Redraw(0, old_length);
    return Outcome::kContinue;
  }

  // Up to the next multiple of 8 by position in the line, not by screen column.
  static Outcome Tab(LineEditor& e, KeyCode) {
    // From position 5 this is 8 - 5 = 3 spaces, from 8 it is a full 8. Without insert mode they
    // overwrite the characters in their way.
    return EnterSpaces(e, kTabStop - e.cursor_ % kTabStop);
  }

  // The typed text stays on the screen before "*Break*", so the plain stream gets it too.
  static Outcome Break(LineEditor& e, KeyCode) {
    e.cursor_ = e.line_.size();
    e.PlaceCursor();
    e.screen_.StreamText(e.line_);
    return Outcome::kBreak;
  }

  static Outcome ToggleFunctionKeyLine(LineEditor& e, KeyCode) {
    e.screen_.ToggleFunctionKeyLine();
    return Outcome::kContinue;
  }

  static Outcome Beep(LineEditor& e, KeyCode) {
    e.keys_.Bell();
    return Outcome::kContinue;
  }

  // Also the action of Ins: its whole effect is the flag column.
  static Outcome Nothing(LineEditor&, KeyCode) { return Outcome::kContinue; }

  static Outcome MoveTo(LineEditor& e, std::size_t position) {
    e.cursor_ = position;
    e.PlaceCursor();
    return Outcome::kContinue;
  }

  // Spaces go in like typed characters, so the length limit refuses them the same way.
  static Outcome EnterSpaces(LineEditor& e, std::size_t count) {
    // assign replaces the pool, which loses nothing because Feed draws it before any action but
    // Type.
    e.pool_.assign(count, ' ');
    e.DrawPool();
    return Outcome::kContinue;
  }

  static constexpr Row Char(std::uint8_t ch, Action action, Flag flag) {
    return {By::kCharacter, ch, ch, action, flag};
  }
  static constexpr Row Chars(std::uint8_t first, std::uint8_t last, Action action, Flag flag) {
    return {By::kCharacter, first, last, action, flag};
  }
  static constexpr Row Scan(BiosScan code, Action action, Flag flag) {
    return {By::kScanCode, Byte(code), Byte(code), action, flag};
  }
  static constexpr Row Scans(BiosScan first, BiosScan last, Action action, Flag flag) {
    return {By::kScanCode, Byte(first), Byte(last), action, flag};
  }

  static const Row kKeyTable[];
  static const Row& RowFor(KeyCode key);
  static void ApplyFlag(Flag flag, bool& insert) {
    if (flag == Flag::kCleared) insert = false;
    if (flag == Flag::kTurnedOver) insert = !insert;
  }
};

// A key named twice does the same; the first matching row counts.
const LineEditor::Actions::Row LineEditor::Actions::kKeyTable[] = {
    Chars(32, 255, Type, Flag::kKept),
    Char(Ctrl('A'), Type, Flag::kKept),
    Char(Ctrl('D'), Type, Flag::kKept),
    Chars(Ctrl('O'), Ctrl('Q'), Type, Flag::kKept),
    Char(Ctrl('S'), Type, Flag::kKept),
    Chars(Ctrl('V'), Ctrl('Z'), Type, Flag::kKept),
    Char(Ctrl('M'), Enter, Flag::kCleared),
    Char(Ctrl('H'), Backspace, Flag::kKept),
    Scan(BiosScan::kDel, Delete, Flag::kKept),
    Scan(BiosScan::kLeft, Left, Flag::kCleared),
    Char(Ctrl(']'), Left, Flag::kCleared),
    Scan(BiosScan::kRight, Right, Flag::kCleared),
    Char(Ctrl('\\'), Right, Flag::kCleared),
    Scan(BiosScan::kHome, Home, Flag::kCleared),
    Char(Ctrl('K'), Home, Flag::kCleared),
    Scan(BiosScan::kEnd, End, Flag::kCleared),
    Char(Ctrl('N'), End, Flag::kCleared),
    Scan(BiosScan::kCtrlLeft, WordLeft, Flag::kCleared),
    Char(Ctrl('B'), WordLeft, Flag::kCleared),
    Scan(BiosScan::kCtrlRight, WordRight, Flag::kCleared),
    Char(Ctrl('F'), WordRight, Flag::kCleared),
    Scan(BiosScan::kCtrlEnd, EraseToEnd, Flag::kCleared),
    Char(Ctrl('E'), EraseToEnd, Flag::kCleared),
    Char(Ctrl('['), EraseLine, Flag::kCleared),  // Esc
    Char(Ctrl('U'), EraseLine, Flag::kCleared),
    Char(Ctrl('I'), Tab, Flag::kKept),
    Scan(BiosScan::kIns, Nothing, Flag::kTurnedOver),
    Char(Ctrl('R'), Nothing, Flag::kTurnedOver),
    Char(Ctrl('C'), Break, Flag::kKept),
    Scan(kBreakCode.scan, Break, Flag::kKept),
    Char(Ctrl('J'), Nothing, Flag::kCleared),
    Char(Ctrl('T'), ToggleFunctionKeyLine, Flag::kKept),
    Scans(BiosScan::kF1, BiosScan::kF10, Nothing, Flag::kKept),
    Scans(BiosScan::kF11, BiosScan::kF12, Nothing, Flag::kKept),
    Scan(BiosScan::kUp, Beep, Flag::kKept),
    Scan(BiosScan::kDown, Beep, Flag::kKept),
    Scan(BiosScan::kPgUp, Beep, Flag::kKept),
    Scan(BiosScan::kPgDn, Beep, Flag::kKept),
    Scan(BiosScan::kCtrlHome, Beep, Flag::kKept),
    Scan(BiosScan::kCtrlPgUp, Beep, Flag::kKept),
    Scan(BiosScan::kCtrlPgDn, Beep, Flag::kKept),
    Scan(BiosScan::kCtrlPrtSc, Beep, Flag::kKept),
    Scan(BiosScan::kShiftTab, Beep, Flag::kKept),
    Scans(BiosScan::kAltQ, BiosScan::kAltP, Beep, Flag::kKept),
    Scans(BiosScan::kAltA, BiosScan::kAltL, Beep, Flag::kKept),
    Scans(BiosScan::kAltZ, BiosScan::kAltM, Beep, Flag::kKept),
    Scans(BiosScan::kAlt1, BiosScan::kAltEquals, Beep, Flag::kKept),
    Scans(BiosScan::kShiftF1, BiosScan::kAltF10, Beep, Flag::kKept),
    Scans(BiosScan::kShiftF11, BiosScan::kAltF12, Beep, Flag::kKept),
    Char(Ctrl('G'), Beep, Flag::kKept),
    Char(Ctrl('L'), Beep, Flag::kKept),
    Scan(BiosScan::kCtrl2, Beep, Flag::kKept),
    Char(Ctrl('^'), Beep, Flag::kKept),  // Ctrl+6
    Char(Ctrl('_'), Beep, Flag::kKept),  // Ctrl+-
};

const LineEditor::Actions::Row& LineEditor::Actions::RowFor(KeyCode key) {
  // A character code of 0 means there is none, and the scan code decides. A key without a row does
  // nothing, but as its action is not Type the pool is still drawn.
  const By by = key.ch != 0 ? By::kCharacter : By::kScanCode;
  const std::uint8_t code = key.ch != 0 ? key.ch : Byte(key.scan);
  static constexpr Row kUnnamedKey = Char(0, Nothing, Flag::kKept);
  for (const Row& row : kKeyTable) {
    if (row.by == by && row.first <= code && code <= row.last) return row;
  }
  return kUnnamedKey;
}

// --- The editor ---

LineEditor::LineEditor(TextScreen& screen, KeySupply& keys)
    : screen_(screen),
      keys_(keys),
      start_offset_(screen.cursor_col() - 1),
      stretch_rows_{screen.cursor_row()},
      scrolls_seen_(screen.window_scrolls()) {
  ShowWaitingCursor();
}

LineEditor::Outcome LineEditor::Feed(KeyCode key, bool more_waiting) {
  screen_.ShowCursor(false);
  const Actions::Row& row = Actions::RowFor(key);
  // Other actions work on line_ and cursor_, which do not yet know the pooled characters. Drawing
  // them first also means that they go in under the insert mode in which they were typed, before
  // Ins turns it over.
  if (row.action != &Actions::Type) DrawPool();
  const Outcome outcome = row.action(*this, key);
  Actions::ApplyFlag(row.flag, insert_);
  // With no key behind this one the user must see what was typed; otherwise the pool waits, and a
  // fast run of characters shares one redraw.
  if (!more_waiting) DrawPool();
  if (outcome == Outcome::kContinue) ShowWaitingCursor();
  return outcome;
}

// The pool goes in whole or, when the line would pass kMaxLength, not at all.
void LineEditor::DrawPool() {
  if (pool_.empty()) return;
  const std::size_t old_length = line_.size();
  // Overwriting lengthens the line only by what runs past its end: with 10 characters, the cursor
  // at 8 and 5 in the pool, insert mode gives 15, overwriting 13.
  const std::size_t new_length =
      insert_ ? old_length + pool_.size() : std::max(old_length, cursor_ + pool_.size());
  if (new_length > kMaxLength) {
    keys_.Bell();
    pool_.clear();
    return;
  }
  if (insert_) {
    line_.insert(cursor_, pool_);
  } else {
    // replace clips its count at the end of the line, so one call overwrites and appends: xy at 3
    // in ABCD gives ABCxy.
    line_.replace(cursor_, pool_.size(), pool_);
  }
  const std::size_t first = cursor_;
  cursor_ += pool_.size();
  pool_.clear();
  Redraw(first, old_length);
}

// Positions are drawn in rising order because DrawAt can add only one new stretch at a time.
// Drawing moves the screen's cursor, hence PlaceCursor at the end.
void LineEditor::Redraw(std::size_t first, std::size_t old_length) {
  for (std::size_t at = first; at < line_.size(); ++at) {
    DrawAt(at, static_cast<std::uint8_t>(line_[at]));
  }
  for (std::size_t at = std::max(first, line_.size()); at < old_length; ++at) DrawAt(at, ' ');
  PlaceCursor();
}

void LineEditor::DrawAt(std::size_t position, std::uint8_t ch) {
  // Counts from the left edge of the row the line began in. With 80 columns and a start offset of
  // 5, position 80 has offset 85: stretch 1, column 6.
  const int offset = start_offset_ + static_cast<int>(position);
  const auto stretch = static_cast<std::size_t>(offset / kColumns);
  if (stretch < stretch_rows_.size()) {
    if (stretch_rows_[stretch] == kGone) return;
    screen_.SetCursor(stretch_rows_[stretch], offset % kColumns + 1);
    screen_.PutChar(ch);
    return;
  }
  // A new stretch starts where writing past the right edge of the last one puts it,
  // which may scroll the print window.
  screen_.SetCursor(stretch_rows_.back(), kPastRightEdge);
  screen_.PutChar(ch);
  // The known rows are corrected before the new one is added: cursor_row already counts the
  // scroll, so a row added earlier would be moved twice.
  FollowScrolls();
  stretch_rows_.push_back(screen_.cursor_row());
}

void LineEditor::PlaceCursor() {
  const ScreenSpot spot = SpotOf(cursor_);
  screen_.SetCursor(spot.row, spot.col);
}

// The end of a line that fills its last stretch exactly stays past that stretch's right
// edge, as after printing, so no row is added (or scrolled in) before it is needed.
LineEditor::ScreenSpot LineEditor::SpotOf(std::size_t position) const {
  const int offset = start_offset_ + static_cast<int>(position);
  const auto stretch = static_cast<std::size_t>(offset / kColumns);
  const int col = offset % kColumns + 1;
  const auto visible = [this](int row) { return row == kGone ? screen_.window_top() : row; };
  // With 80 columns, a start offset of 0 and 80 characters, position 80 works out to stretch 1,
  // which may have no row yet; reading stretch_rows_[1] would then run past the vector.
  if (col == 1 && stretch > 0 && position == line_.size()) {
    return {visible(stretch_rows_[stretch - 1]), kPastRightEdge};
  }
  return {visible(stretch_rows_[stretch]), col};
}

// Rows inside the print window move up with it; row 25 below the window stays.
void LineEditor::FollowScrolls() {
  const std::uint64_t scrolls = screen_.window_scrolls();
  const auto moved = static_cast<int>(scrolls - scrolls_seen_);
  scrolls_seen_ = scrolls;
  const int top = screen_.window_top();
  const int bottom = screen_.window_bottom();
  for (int& row : stretch_rows_) {
    // kGone is above the window's top too, so a row once gone stays gone.
    if (row < top || row > bottom) continue;
    // With the top at 1 and one scroll, row 5 becomes 4 and row 1 is gone.
    row = row - moved >= top ? row - moved : kGone;
  }
}

void LineEditor::ShowWaitingCursor() {
  screen_.ShowCursor(true, insert_ ? pc::CursorShape::kHalfBlock : pc::CursorShape::kUnderline);
}

// --- The service ---

std::vector<std::string> PromptedInput(TextScreen& screen, KeySupply& keys,
                                       const PromptRequest& request) {
  for (;;) {
    PrintPrompt(screen, request.prompt);
    if (!request.no_question_mark) PrintPrompt(screen, "? ");
    const std::string line = ReadLine(screen, keys);
    if (!request.stay_on_line) screen.LineEnd();
    if (auto values = ParseTextTargets(line, request.text_targets)) return std::move(*values);
    screen.LineEnd();
    screen.PrintText("Redo from start", true);
  }
}

// Splits the line into exactly as many values as there are targets, or returns nullopt. With two
// targets, a, "b,c" gives a and b,c, while a alone is too few. For one target an empty line is one
// empty value.
std::optional<std::vector<std::string>> ParseTextTargets(std::string_view line, int targets) {
  std::vector<std::string> values;
  std::size_t at = 0;
  for (int target = 0; target < targets; ++target) {
    if (target > 0) {
      if (at == line.size() || line[at] != ',') return std::nullopt;
      ++at;
    }
    ParsedValue value = ReadTextValue(line, SkipBlanks(line, at));
    values.push_back(std::move(value.text));
    at = SkipBlanks(line, value.next);
  }
  // Something left over, as in a,b for one target or "a"b, refuses the line as well.
  if (at != line.size()) return std::nullopt;
  return values;
}

}  // namespace console
