#pragma once
// The rules the fuzz targets hold the code to, header-only so that the unit test that
// replays the kept inputs (tests/unit/fuzz_regressions_test.cpp) runs the very same
// checks. Each Check* takes any byte string and throws CheckFailure when a rule breaks;
// exceptions the code under test must not throw escape as themselves.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/error_codes.hpp"
#include "console/line_input.hpp"
#include "console/pc_keys.hpp"
#include "console/printer_channel.hpp"
#include "console/text_screen.hpp"
#include "common/key_decoder.hpp"
#include "pc/key_event.hpp"
#include "pc/printer_device.hpp"

namespace fuzz {

using Bytes = std::span<const std::uint8_t>;

struct CheckFailure {
  std::string what;
};

inline void Expect(bool holds, std::string_view rule) {
  if (!holds) throw CheckFailure{std::string(rule)};
}

// Reads an input front to back; past its end it gives zeros and empty spans.
class ByteReader {
 public:
  explicit ByteReader(Bytes data) : data_(data) {}
  bool empty() const { return at_ == data_.size(); }
  std::uint8_t Next() { return empty() ? 0 : data_[at_++]; }
  Bytes Take(std::size_t count) {
    count = std::min(count, data_.size() - at_);
    const Bytes taken = data_.subspan(at_, count);
    at_ += count;
    return taken;
  }
  Bytes Rest() { return Take(data_.size() - at_); }

 private:
  Bytes data_;
  std::size_t at_ = 0;
};

inline std::string_view AsText(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ================================================================ key decoder

namespace key_decoder {

// One read() as the terminal session makes it, and whether the Esc timeout passed after it.
struct Read {
  Bytes bytes;
  bool timeout = false;
};

// Input: a count n (first byte, mod 9), n plan bytes, then the terminal's bytes. Plan byte
// p is a read of p & 0x3f bytes (0: an empty read), then a timeout when p & 0x40 is set.
// The plan repeats until the bytes are used up; a timeout always comes last.
inline std::vector<Read> PlanReads(Bytes data) {
  ByteReader in(data);
  const Bytes plan = in.Take(in.Next() % 9);
  std::vector<Read> reads;
  while (!in.empty()) {
    bool progressed = false;
    for (const std::uint8_t p : plan) {
      const Bytes bytes = in.Take(p & 0x3f);
      progressed = progressed || !bytes.empty();
      reads.push_back({bytes, (p & 0x40) != 0});
    }
    if (!progressed) reads.push_back({in.Rest(), false});
  }
  reads.push_back({{}, true});
  return reads;
}

// What came out between two timeouts. Keys and replies are compared apart: one Feed
// reports them in two lists, so their interleaving across Feeds is not kept.
struct Segment {
  std::vector<pc::KeyEvent> keys;
  std::vector<std::pair<common::TerminalReply::Kind, int>> replies;
  friend bool operator==(const Segment&, const Segment&) = default;
};

inline void Collect(common::DecodedInput& decoded, Segment& into) {
  into.keys.insert(into.keys.end(), decoded.keys.begin(), decoded.keys.end());
  for (const auto& reply : decoded.replies) into.replies.emplace_back(reply.kind, reply.value);
  decoded = {};
}

inline bool IsPcKey(pc::MakeCode s) {
  using pc::MakeCode;
  return (s >= MakeCode::kEsc && s <= MakeCode::kDel) || s == MakeCode::kF11 ||
         s == MakeCode::kF12 || s == MakeCode::kPause;
}

// The keys that exist in the separate cursor and editing block or as its right-hand twins.
inline bool HasExtendedForm(pc::MakeCode s) {
  using scan = pc::MakeCode;
  constexpr std::array kExtended = {scan::kEnter, scan::kCtrl,  scan::kSlash, scan::kPrtSc,
                                    scan::kAlt,   scan::kHome,  scan::kUp,    scan::kPgUp,
                                    scan::kLeft,  scan::kRight, scan::kEnd,   scan::kDown,
                                    scan::kPgDn,  scan::kIns,   scan::kDel};
  return std::find(kExtended.begin(), kExtended.end(), s) != kExtended.end();
}

inline void ExpectSaneKey(const pc::KeyEvent& key) {
  Expect(key.scan == pc::MakeCode::kNone ? key.ch != 0 : IsPcKey(key.scan),
         "a key event names a PC key or at least types a character");
  Expect(!key.extended || HasExtendedForm(key.scan),
         "only keys of the separate cursor and editing block are extended");
  const auto code = console::BiosCode(key);
  Expect(!code || !code->is_break() || key.mods.ctrl, "only a Ctrl key makes a break code");
}

// Feeds the reads; after every timeout the decoder must hold nothing back.
inline std::vector<Segment> Decode(const std::vector<Read>& reads) {
  common::KeyDecoder decoder;
  common::DecodedInput decoded;
  std::vector<Segment> segments(1);
  for (const Read& read : reads) {
    decoder.Feed(read.bytes, decoded);
    Collect(decoded, segments.back());
    if (!read.timeout) continue;
    decoder.Flush(decoded);
    Collect(decoded, segments.back());
    Expect(!decoder.HasPartial(), "nothing is kept back after the timeout");
    decoder.Flush(decoded);
    Expect(decoded.keys.empty() && decoded.replies.empty(), "a second timeout decodes nothing");
    segments.emplace_back();
  }
  return segments;
}

// The same bytes and timeouts, with each stretch between timeouts as one read...
inline std::vector<Read> Joined(const std::vector<Read>& reads, std::vector<std::uint8_t>& store) {
  store.clear();
  for (const Read& read : reads) store.insert(store.end(), read.bytes.begin(), read.bytes.end());
  std::vector<Read> joined;
  std::size_t from = 0, to = 0;
  for (const Read& read : reads) {
    to += read.bytes.size();
    if (!read.timeout) continue;
    joined.push_back({Bytes(store).subspan(from, to - from), true});
    from = to;
  }
  return joined;
}

// ... or byte by byte.
inline std::vector<Read> OneByteEach(const std::vector<Read>& reads) {
  std::vector<Read> single;
  for (const Read& read : reads) {
    for (std::size_t i = 0; i < read.bytes.size(); ++i) {
      single.push_back({read.bytes.subspan(i, 1)});
    }
    if (read.timeout) single.push_back({{}, true});
  }
  return single;
}

}  // namespace key_decoder

// Any bytes in any split: no crash, nothing held after a timeout, sane keys, and the
// same keys and replies whether the bytes came in one read, byte by byte or as planned.
inline void CheckKeyDecoder(Bytes data) {
  using namespace key_decoder;
  const std::vector<Read> planned = PlanReads(data);
  std::vector<std::uint8_t> store;
  const std::vector<Segment> as_planned = Decode(planned);
  for (const Segment& segment : as_planned) {
    for (const auto& key : segment.keys) ExpectSaneKey(key);
  }
  Expect(Decode(Joined(planned, store)) == as_planned,
         "the events do not depend on how the reads split the bytes (one read)");
  Expect(Decode(OneByteEach(planned)) == as_planned,
         "the events do not depend on how the reads split the bytes (byte by byte)");
}

// ================================================================ line input

namespace line_input {

inline constexpr int kWindowTop = 12;
inline constexpr int kWindowBottom = 25;
inline constexpr int kRows = pc::kScreenRows;
inline constexpr int kColumns = pc::kScreenCols;
inline constexpr std::uint8_t kPlainAttribute = 0x07;

// Keys in order, and whether "another key is waiting" is claimed for each step (bit i%8
// of a pattern; never for the last key, which has nothing behind it).
struct Script {
  std::uint8_t options = 0;
  std::uint8_t waiting = 0;
  std::vector<console::KeyCode> keys;
  bool WaitingAfter(std::size_t index) const {
    return index + 1 < keys.size() && ((waiting >> (index % 8)) & 1) != 0;
  }
};

// Input: an options byte, the waiting pattern, then keys as byte pairs {ch, scan}.
inline Script ReadScript(ByteReader& in) {
  Script script;
  script.options = in.Next();
  script.waiting = in.Next();
  while (!in.empty()) {
    const std::uint8_t ch = in.Next();
    script.keys.push_back({ch, static_cast<console::BiosScan>(in.Next())});
  }
  return script;
}

// A keyboard that hands out the script; its end is the end of a redirected input.
class ScriptedKeys final : public console::KeySupply {
 public:
  ScriptedKeys(const Script& script, std::function<void()> before_each_key)
      : script_(script), before_each_key_(std::move(before_each_key)) {}
  console::KeyCode WaitKey() override {
    if (before_each_key_) before_each_key_();
    if (next_ == script_.keys.size()) {
      throw console::ServiceFailure{console::ErrorCode::kInputPastEndOfFile};
    }
    return script_.keys[next_++];
  }
  bool KeyWaiting() override { return next_ > 0 && script_.WaitingAfter(next_ - 1); }
  void Bell() override {}

 private:
  const Script& script_;
  std::function<void()> before_each_key_;
  std::size_t next_ = 0;
};

// The keys of the editor's table that type their character into the line.
inline bool TypesItsCharacter(std::uint8_t ch) {
  constexpr std::array<std::uint8_t, 11> kTypedControls = {1,  4,  15, 16, 17, 19,
                                                           22, 23, 24, 25, 26};
  return ch >= 32 ||
         std::find(kTypedControls.begin(), kTypedControls.end(), ch) != kTypedControls.end();
}

// The characters that may show on the screen: blanks, what was printed, what was typed.
class ScreenCharacters {
 public:
  explicit ScreenCharacters(const Script& script) {
    Allow(" ");
    for (const auto& key : script.keys) {
      if (TypesItsCharacter(key.ch)) allowed_[key.ch] = true;
    }
  }
  void Allow(std::string_view text) {
    for (const char c : text) allowed_[static_cast<std::uint8_t>(c)] = true;
  }
  bool allowed(std::uint8_t ch) const { return allowed_[ch]; }

 private:
  std::array<bool, 256> allowed_{};
};

inline void ExpectCursorOnScreen(const console::TextScreen& screen) {
  Expect(screen.cursor_row() >= 1 && screen.cursor_row() <= kRows && screen.cursor_col() >= 1 &&
             screen.cursor_col() <= kColumns + 1,
         "the screen cursor stays on the screen (column 81: past the right edge)");
}

inline void ExpectSaneScreen(const console::TextScreen& screen, const ScreenCharacters& chars) {
  ExpectCursorOnScreen(screen);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const pc::Cell& cell = screen.cell(row, col);
      Expect(cell.attr == kPlainAttribute, "every cell keeps the colours in use");
      Expect(chars.allowed(cell.ch), "every cell shows a blank or a printed or typed character");
    }
  }
}

// Values of a parsed line, written back (quoted where they can be), parse as themselves.
inline void ExpectValuesParseBack(const std::vector<std::string>& values, int targets) {
  Expect(std::ssize(values) == targets, "a parsed line gives one value per target");
  std::string again;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    if (i > 0) again += ',';
    if (value.find('"') == std::string::npos) {
      again += '"' + value + '"';
      continue;
    }
    // Only an unquoted value holds a quote: it runs to a comma, starts after the blanks
    // and loses its trailing spaces.
    Expect(value.find(',') == std::string::npos, "an unquoted value holds no comma");
    Expect(value.front() != ' ' && value.front() != '\t' && value.front() != '\n',
           "an unquoted value starts after the blanks");
    Expect(value.back() != ' ', "an unquoted value has no trailing space");
    again += value;
  }
  const auto reparsed = console::ParseTextTargets(again, targets);
  Expect(reparsed && *reparsed == values, "values written back parse as themselves");
}

// ... and are separate pieces of the line.
inline void ExpectValuesOfLine(const std::vector<std::string>& values, std::string_view line,
                               int targets) {
  ExpectValuesParseBack(values, targets);
  std::size_t total = 0;
  for (const std::string& value : values) {
    total += value.size();
    Expect(line.find(value) != std::string_view::npos, "a value is a piece of the line");
  }
  Expect(total <= line.size(), "the values are separate pieces of the line");
}

inline void CheckParsedLine(std::string_view line) {
  const auto commas = std::count(line.begin(), line.end(), ',');
  for (int targets = 1; targets <= 4; ++targets) {
    const auto values = console::ParseTextTargets(line, targets);
    if (!values) continue;
    Expect(commas >= targets - 1, "each further target needs its comma");
    ExpectValuesOfLine(*values, line, targets);
  }
}

// Values without quotes, quoted, with blanks around them and commas between, come back.
inline void CheckQuotedValues(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n";
  std::vector<std::string> values;
  std::string line;
  for (std::size_t from = 0; values.size() < 4;) {
    const std::size_t quote = std::min(text.find('"', from), text.size());
    values.emplace_back(text.substr(from, quote - from));
    const std::string pad(values.size() % 3, kBlanks[values.size() % kBlanks.size()]);
    if (values.size() > 1) line += ',';
    line += pad + '"' + values.back() + '"' + pad;
    if (quote == text.size()) break;
    from = quote + 1;
  }
  const auto parsed = console::ParseTextTargets(line, static_cast<int>(values.size()));
  Expect(parsed && *parsed == values, "quoted values come back as typed");
}

struct Spot {
  int row;
  int col;
  friend bool operator==(const Spot&, const Spot&) = default;
};

inline std::string_view PromptFor(std::uint8_t options) {
  static constexpr std::array<std::string_view, 4> kPrompts = {
      "",
      "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]",
      "NAME",
      // Ends in column 78: "? " takes the line past the right edge.
      "A PROMPT THAT RUNS ALMOST TO THE RIGHT EDGE OF THE SCREEN, SEVENTY-EIGHT LONG",
  };
  return kPrompts[options & 3];
}

inline console::PromptRequest RequestFor(std::uint8_t options) {
  return {.prompt = PromptFor(options),
          .no_question_mark = (options & 4) != 0,
          .stay_on_line = (options & 8) != 0,
          .text_targets = 1 + ((options >> 4) & 3)};
}

inline void CheckPromptedInput(const Script& script) {
  console::TextScreen screen;
  screen.SetPrintWindow(kWindowTop, kWindowBottom);
  screen.SetCursor(14, 1);
  const console::PromptRequest request = RequestFor(script.options);
  ScreenCharacters chars(script);
  std::size_t keys_taken = 0;
  chars.Allow(request.prompt);
  chars.Allow("? Redo from start");
  // Between keys only the cursor is checked, to keep runs fast; the cells after each line.
  ScriptedKeys keys(script, [&] {
    ExpectCursorOnScreen(screen);
    if (keys_taken > 0 && script.keys[keys_taken - 1].ch == '\r') ExpectSaneScreen(screen, chars);
    ++keys_taken;
  });
  try {
    const std::vector<std::string> values = console::PromptedInput(screen, keys, request);
    std::size_t total = 0;
    for (const auto& value : values) total += value.size();
    Expect(total <= console::LineEditor::kMaxLength, "an answer fits in one line");
    ExpectValuesParseBack(values, request.text_targets);
  } catch (const console::BreakRequested&) {
    Expect(keys_taken > 0, "a break comes only from a key");
  } catch (const console::ServiceFailure& failure) {
    Expect(failure.code == console::ErrorCode::kInputPastEndOfFile,
           "line input fails only at the end of the input");
  }
  ExpectSaneScreen(screen, chars);
}

// Where an editor's line must show: its first row and column offset, and the scrolls seen
// when it started. Only the line's own growth scrolls the window here, so stretch s of
// 80 columns lies s rows below the first, moved up by each scroll since.
struct LinePlace {
  int row;
  int offset;
  std::uint64_t scrolls;
  static LinePlace Of(const console::TextScreen& screen) {
    return {screen.cursor_row(), screen.cursor_col() - 1, screen.window_scrolls()};
  }
  int RowOf(const console::TextScreen& screen, std::size_t position, int stretch_back = 0) const {
    const int stretch = (offset + static_cast<int>(position)) / kColumns - stretch_back;
    return row + stretch - static_cast<int>(screen.window_scrolls() - scrolls);
  }
};

// The line shows where it was typed, and the cursor stands at the editor's cursor (past
// the right edge of the last row when the line ends exactly there).
inline void ExpectLineShown(const console::TextScreen& screen, const console::LineEditor& editor,
                            const LinePlace& place) {
  const std::string& line = editor.line();
  for (std::size_t at = 0; at < line.size(); ++at) {
    const int row = place.RowOf(screen, at);
    if (row < kWindowTop) continue;  // scrolled away
    const int col = (place.offset + static_cast<int>(at)) % kColumns + 1;
    Expect(screen.cell(row, col).ch == static_cast<std::uint8_t>(line[at]),
           "the line shows where it was typed");
  }
  const std::size_t cursor = editor.cursor();
  const int col = (place.offset + static_cast<int>(cursor)) % kColumns + 1;
  const bool ends_at_edge =
      col == 1 && cursor == line.size() && place.offset + static_cast<int>(cursor) >= kColumns;
  const Spot expected = ends_at_edge ? Spot{place.RowOf(screen, cursor, 1), kColumns + 1}
                                     : Spot{place.RowOf(screen, cursor), col};
  if (expected.row < kWindowTop) return;
  Expect(Spot{screen.cursor_row(), screen.cursor_col()} == expected,
         "the screen cursor stands at the editor's cursor");
}

// The editor fed directly, from a start chosen by the options; a finished line is
// followed by a line end and a new line.
inline void CheckLineEditor(const Script& script) {
  static constexpr std::array<Spot, 4> kStarts = {{{14, 1}, {25, 1}, {24, 75}, {25, 81}}};
  console::TextScreen screen;
  screen.SetPrintWindow(kWindowTop, kWindowBottom);
  const Spot start = kStarts[script.options >> 6];
  screen.SetCursor(start.row, start.col);
  ScriptedKeys keys(script, nullptr);
  const ScreenCharacters chars(script);
  auto editor = std::make_unique<console::LineEditor>(screen, keys);
  LinePlace place = LinePlace::Of(screen);
  for (std::size_t i = 0; i < script.keys.size(); ++i) {
    const bool more_waiting = script.WaitingAfter(i);
    const auto outcome = editor->Feed(script.keys[i], more_waiting);
    Expect(editor->line().size() <= console::LineEditor::kMaxLength, "a line holds at most 255");
    Expect(editor->cursor() <= editor->line().size(), "the cursor stays within the line");
    ExpectCursorOnScreen(screen);
    if (outcome == console::LineEditor::Outcome::kContinue) {
      if (!more_waiting) ExpectLineShown(screen, *editor, place);
      continue;
    }
    ExpectSaneScreen(screen, chars);
    screen.LineEnd();
    editor = std::make_unique<console::LineEditor>(screen, keys);
    place = LinePlace::Of(screen);
  }
  ExpectSaneScreen(screen, chars);
}

}  // namespace line_input

// Any keys through the prompted input and the editor, and any text through the parser.
inline void CheckLineInput(Bytes data) {
  using namespace line_input;
  ByteReader in(data);
  const Script script = ReadScript(in);
  CheckPromptedInput(script);
  CheckLineEditor(script);
  const std::string_view text = AsText(data.subspan(std::min<std::size_t>(2, data.size())));
  CheckParsedLine(text);
  CheckQuotedValues(text);
}

// ================================================================ printer channel

namespace printer_channel {

inline constexpr std::uint8_t kCr = 13, kLf = 10;
inline constexpr int kWidth = console::PrinterChannel::kWidth;

// How each byte moves the printer's head, by ranges of codes: the printable characters
// (DEL and the codes above it too, which the printer prints from its own character set)
// move it on, CR takes it back to the margin, BS back one place but not past the margin,
// and LF, FF and the other controls leave it where it is.
enum class Head : std::uint8_t { kStays, kMovesOn, kBacksOne, kReturns };
struct HeadMove {
  std::uint8_t first;
  std::uint8_t last;
  Head move;
};
inline constexpr std::array<HeadMove, 6> kHeadMoves = {{
    {0, 7, Head::kStays},
    {8, 8, Head::kBacksOne},
    {9, 12, Head::kStays},
    {13, 13, Head::kReturns},
    {14, 31, Head::kStays},
    {32, 255, Head::kMovesOn},
}};

inline int HeadAfter(int column, std::uint8_t byte) {
  const auto* range = std::find_if(kHeadMoves.begin(), kHeadMoves.end(), [byte](const HeadMove& m) {
    return byte >= m.first && byte <= m.last;
  });
  switch (range->move) {
    case Head::kMovesOn: return column + 1;
    case Head::kBacksOne: return column == 0 ? 0 : column - 1;
    case Head::kReturns: return 0;
    case Head::kStays: break;
  }
  return column;
}

inline int ColumnAfter(Bytes bytes) {
  int column = 0;
  for (const std::uint8_t b : bytes) column = HeadAfter(column, b);
  return column;
}

// The rules of the bytes on the wire: every CR has its LF right after it, and no printer
// line holds more than 80 characters (a backspace moves the head back over one).
inline std::optional<std::string_view> StreamViolation(Bytes bytes) {
  int width = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == kCr && (i + 1 == bytes.size() || bytes[i + 1] != kLf)) return "a CR without its LF";
    width = b == kLf ? 0 : HeadAfter(width, b);
    if (width > kWidth) return "more than 80 characters on a printer line";
  }
  return std::nullopt;
}

// A printer that keeps what it gets and can be told to fail at a later call.
class RecordingPrinter final : public pc::PrinterDevice {
 public:
  pc::PrinterStatus Open() override {
    ++opens_;
    if (FailsNow()) return failure_;
    open_ = true;
    return pc::PrinterStatus::kOk;
  }
  pc::PrinterStatus WriteByte(std::uint8_t byte) override {
    written_while_closed_ = written_while_closed_ || !open_;
    if (FailsNow()) return failure_;
    bytes_.push_back(byte);
    return pc::PrinterStatus::kOk;
  }
  void Close() override { open_ = false; }

  void FailAfter(std::size_t calls, pc::PrinterStatus status) {
    calls_left_ = calls;
    failure_ = status;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool is_open() const { return open_; }
  bool failed() const { return failed_; }
  pc::PrinterStatus failure() const { return failure_; }
  bool written_while_closed() const { return written_while_closed_; }
  std::size_t opens() const { return opens_; }

 private:
  bool FailsNow() {
    if (failed_ || !calls_left_) return failed_;
    failed_ = (*calls_left_)-- == 0;
    return failed_;
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t opens_ = 0;
  bool open_ = false;
  bool failed_ = false;
  bool written_while_closed_ = false;
  std::optional<std::size_t> calls_left_;
  pc::PrinterStatus failure_ = pc::PrinterStatus::kOk;
};

// The error each device condition ends the run with, by its number and report text as
// the user sees them: written down here, not taken from the channel's own mapping.
struct ExpectedError {
  pc::PrinterStatus status;
  int number;
  std::string_view report;
};
inline constexpr std::array<ExpectedError, 6> kExpectedErrors = {{
    {pc::PrinterStatus::kUnavailable, 68, "Device unavailable"},
    {pc::PrinterStatus::kNotReady, 24, "Device timeout"},
    {pc::PrinterStatus::kOutOfPaper, 27, "Out of paper"},
    {pc::PrinterStatus::kFault, 25, "Device fault"},
    {pc::PrinterStatus::kRefused, 70, "Permission denied"},
    {pc::PrinterStatus::kIoError, 57, "Device I/O error"},
}};

inline const ExpectedError& ExpectedErrorFor(pc::PrinterStatus status) {
  const auto* entry = std::find_if(kExpectedErrors.begin(), kExpectedErrors.end(),
                                   [status](const ExpectedError& e) { return e.status == status; });
  Expect(entry != kExpectedErrors.end(), "the device failed with a condition the table has");
  return *entry;
}

inline void ExpectError(const console::ServiceFailure& failure, pc::PrinterStatus status) {
  const ExpectedError& expected = ExpectedErrorFor(status);
  const int number = static_cast<int>(failure.code);
  Expect(number == expected.number, "a device failure gives its own error number");
  Expect(console::ErrorMessage(number) == expected.report, "a device failure gives its own report");
}

inline std::string WithoutLineBytes(Bytes bytes) {
  std::string kept;
  for (const std::uint8_t b : bytes) {
    if (b != kCr && b != kLf) kept += static_cast<char>(b);
  }
  return kept;
}

enum class Op : std::uint8_t { kSend, kSendLine, kEcho, kEchoText, kClose, kFailLater };
inline constexpr int kOps = 6;

// One Send: the item rule, the text's bytes untranslated, and the line end when asked.
inline void ExpectItem(Bytes sent, Bytes text, bool line_end, int column_before, int column) {
  const bool breaks_first =
      column_before != 0 && !text.empty() && std::ssize(text) > kWidth - column_before;
  if (breaks_first) {
    Expect(sent.size() >= 2 && sent[0] == kCr && sent[1] == kLf,
           "an item that does not fit starts on a new printer line");
  } else if (!text.empty()) {
    Expect(!sent.empty() && sent[0] == text[0], "an item that fits starts where the line stands");
  }
  Expect(WithoutLineBytes(sent) == WithoutLineBytes(text), "an item's bytes go out as they are");
  if (line_end) {
    Expect(column == 0 && sent.size() >= 2 && sent[sent.size() - 2] == kCr && sent.back() == kLf,
           "an item with a line end ends in CR LF at column 0");
  }
}

}  // namespace printer_channel

// Any operations on the channel over a recording printer: the bytes on the wire keep the
// line and CR rules, the column follows the bytes, and a device failure ends the run with
// its error after nothing more was sent.
inline void CheckPrinterChannel(Bytes data) {
  using namespace printer_channel;
  RecordingPrinter printer;
  console::PrinterChannel channel(printer);
  std::size_t hook_calls = 0;
  channel.Connect({.before_write = [&] { ++hook_calls; }});
  ByteReader in(data);
  while (!in.empty()) {
    const auto op = static_cast<Op>(in.Next() % kOps);
    const std::size_t before = printer.bytes().size();
    const int column_before = channel.column();
    Bytes text;
    try {
      switch (op) {
        case Op::kSend:
        case Op::kSendLine:
          text = in.Take(in.Next());
          channel.Send(AsText(text), op == Op::kSendLine);
          break;
        case Op::kEcho:
        case Op::kEchoText:
          text = in.Take(op == Op::kEcho ? 1 : in.Next());
          for (const std::uint8_t b : text) channel.Echo(b);
          break;
        case Op::kClose:
          channel.Close();
          Expect(!channel.is_open() && !printer.is_open(), "Close closes the device");
          break;
        case Op::kFailLater: {
          const auto status = kExpectedErrors[in.Next() % kExpectedErrors.size()].status;
          printer.FailAfter(in.Next() % 64, status);
          break;
        }
      }
    } catch (const console::ServiceFailure& failure) {
      Expect(printer.failed(), "the channel fails only when the device does");
      ExpectError(failure, printer.failure());
      return;
    }
    const Bytes all(printer.bytes());
    const Bytes sent = all.subspan(before);
    Expect(!printer.failed(), "a device failure is never ignored");
    Expect(!printer.written_while_closed(), "bytes go only to an open device");
    Expect(channel.is_open() == printer.is_open(), "the channel knows whether the device is open");
    Expect(hook_calls == all.size() + printer.opens(),
           "the screen is brought up to date before each open and each byte");
    const auto violation = StreamViolation(all);
    Expect(!violation, violation.value_or(""));
    Expect(channel.column() == ColumnAfter(all), "the column follows the bytes sent");
    Expect(channel.column() >= 0 && channel.column() < kWidth, "the column stays below 80");
    switch (op) {
      case Op::kSend:
      case Op::kSendLine:
        ExpectItem(sent, text, op == Op::kSendLine, column_before, channel.column());
        break;
      case Op::kEcho:
      case Op::kEchoText:
        Expect(WithoutLineBytes(sent) == WithoutLineBytes(text), "echoed bytes go out as they are");
        Expect(text.empty() || sent.front() == text.front(), "an echoed byte goes out at once");
        break;
      default: break;
    }
  }
}

// ================================================================ libFuzzer glue

// A broken rule is reported by name and ends the run as a crash that libFuzzer keeps.
inline int RunForFuzzer(void (*check)(Bytes), const std::uint8_t* data, std::size_t size) {
  try {
    check(Bytes(data, size));
  } catch (const CheckFailure& failure) {
    std::fprintf(stderr, "\nbroken rule: %s\n", failure.what.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace fuzz
