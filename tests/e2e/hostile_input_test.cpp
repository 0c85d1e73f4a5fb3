// Whatever arrives at the keyboard, the terminal only ever gets the renderer's own
// sequences, and the program survives floods, resize storms and long runs.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr std::string_view kLottoHeading = "YOUR LOTTO 47 PICKS ARE: ";
constexpr int kMenuRows = 11;  // rows 1-11 never move
constexpr int kWindowTop = 12;
constexpr std::string_view kClearLine = "\x15";  // Ctrl+U empties the line being typed

// ---------------------------------------------------------------- the output stream

// The sequences the renderer and the terminal session build (terminal/session/sequences.hpp)
// and the keyboard protocol's query, push and pop (main.cpp), as parameters,
// intermediates and final byte of a CSI. TERM is xterm here, so the Linux console's
// cursor shapes do not belong.
const std::vector<std::regex>& RendererSequences() {
  static const std::vector<std::regex> kShapes = {
      std::regex(R"(\?(25|2026)[hl])"),  // cursor shown/hidden, synchronized frame
      std::regex(R"((\d+;\d+)?r)"),      // scroll region set or reset
      std::regex(R"(2J|K|J)"),           // erase the screen, to the line's end, below
      std::regex(R"(\d+;\d+H)"),         // cursor position
      std::regex(R"(\d+S)"),             // scroll up
      std::regex(R"([024] q)"),          // cursor shape
      std::regex(R"((\d+(;\d+)*)?m)"),   // colours and blink
      std::regex(R"(\?u|c|>27u|<u)"),    // keyboard protocol and device attribute queries
  };
  return kShapes;
}

// The length of the UTF-8 character at `at` that is printable (no C1 control), or 0.
std::size_t PrintableUtf8Length(std::string_view raw, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  if (lead >= 0xf5 || length == 0 || at + length > raw.size()) return 0;
  char32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool not_a_character = (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff;
  const bool c1_control = code >= 0x80 && code <= 0x9f;
  return overlong || not_a_character || c1_control ? 0 : length;
}

// Length of the renderer's escape sequence at `at`, or 0 when it is not one of them.
std::size_t RendererSequenceLength(std::string_view raw, std::size_t at) {
  if (at + 1 >= raw.size()) return 0;
  if (raw[at + 1] == '7' || raw[at + 1] == '8') return 2;  // cursor saved / restored
  if (raw[at + 1] != '[') return 0;
  std::size_t end = at + 2;
  while (end < raw.size() && raw[end] >= 0x20 && raw[end] <= 0x3f) ++end;
  if (end >= raw.size()) return 0;
  const std::string body(raw.substr(at + 2, end + 1 - (at + 2)));
  for (const std::regex& shape : RendererSequences())
    if (std::regex_match(body, shape)) return end + 1 - at;
  return 0;
}

// Every byte is text, a line end, the bell, the CAN that cancels a cut-off sequence, or
// part of one of the renderer's sequences: nothing typed got through as a command.
testing::AssertionResult OnlyRendererSequences(std::string_view raw) {
  for (std::size_t at = 0; at < raw.size();) {
    const unsigned char b = static_cast<unsigned char>(raw[at]);
    std::size_t length = 0;
    if (b == 0x1b)
      length = RendererSequenceLength(raw, at);
    else if (b == '\a' || b == '\r' || b == '\n' || b == 0x18 || (b >= 0x20 && b < 0x7f))
      length = 1;
    else if (b >= 0x80)
      length = PrintableUtf8Length(raw, at);
    if (length == 0) {
      const std::size_t from = at < 40 ? 0 : at - 40;
      return testing::AssertionFailure()
             << "byte " << at << " of the output is not the renderer's: \""
             << Escaped(raw.substr(from, at - from)) << "[HERE]" << Escaped(raw.substr(at, 40))
             << "\"";
    }
    at += length;
  }
  return testing::AssertionSuccess();
}

TEST(OutputScanner, RefusesWhatTheRendererNeverSends) {
  EXPECT_TRUE(OnlyRendererSequences(
      "\033[?2026h\033[0;33;44mA\xe2\x98\xba\033[14;57H\033[4 q\a\033[12;25r\033[r"));
  for (std::string_view bad : {"\033]0;t\a", "\033P1$r\033\\", "\033[?1049h", "\033[>1u", "\033[5c",
                               "\xc2\x9b?25l", "\x9b", "\xe2\x98", "\x01", "\033[2;3x", "\033c"})
    EXPECT_FALSE(OnlyRendererSequences(bad)) << Escaped(bad);
}

// ---------------------------------------------------------------- getting somewhere

void EndWithF6(Terminal& t) {
  ASSERT_TRUE(QuitToFarewell(t));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
}

std::vector<Cell> Cells(const Terminal& t, int first_row, int last_row) {
  std::vector<Cell> cells;
  for (int r = first_row; r <= last_row; ++r)
    for (int c = 1; c <= t.Cols(); ++c) cells.push_back(t.Cell(r, c));
  return cells;
}

// The last non-blank row of the print window, or 0.
int LastResultRow(const Terminal& t) {
  for (int r = t.Rows(); r >= kWindowTop; --r)
    if (t.Row(r) != kBlankRow) return r;
  return 0;
}

// ---------------------------------------------------------------- typed junk

std::string Range(int first, int last, std::string_view except = "") {
  std::string bytes;
  for (int b = first; b <= last; ++b)
    if (except.find(static_cast<char>(b)) == std::string_view::npos) bytes += static_cast<char>(b);
  return bytes;
}

std::string C1AsUtf8() {
  std::string text;
  for (int code = 0x80; code <= 0x9f; ++code) {
    text += static_cast<char>(0xc0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3f));
  }
  return text;
}

// Control sequences a hostile paste could carry: title, clipboard, device control,
// screen, modes and colours, in 7-bit and 8-bit forms.
const std::vector<std::string> kHostileSequences = {
    "\033]0;evil-title\a",
    "\033]2;evil-title\033\\",
    "\033]52;c;ZXZpbA==\a",
    "\033]4;1;rgb:ff/00/00\a",
    "\033P+q544e\033\\",
    "\033[2J",
    "\033[?1049h",
    "\033[?1000h\033[?2004h",
    "\033[31;42m",
    "\033[5;10r",
    "\033c",
    "\x9b?1049h",
    std::string("\x9d") + "0;evil-title\a",
    "\xc2\x9b?1049h",
    std::string("\xc2\x9d") + "0;evil-title\xc2\x9c",
};

// Control bytes that are not plain characters at the question: Ctrl+C breaks, Enter
// and Ctrl+J end or pass the line, Ctrl+P and Ctrl+S are the printer echo and pause
// hot keys, ESC starts the sequences tried on their own.
constexpr std::string_view kNotTypedAsJunk = "\x03\x0a\x0d\x10\x13\x1b";

// The menu as it was, and every cell of the print window in its colours: nothing typed
// changed a colour or wrote outside the line.
testing::AssertionResult ScreenIntact(const Terminal& t, const std::vector<Cell>& menu,
                                      const Cell& window_pen) {
  if (Cells(t, 1, kMenuRows) != menu)
    return testing::AssertionFailure() << "the menu changed\n" << t.Dump();
  for (int r = kWindowTop; r <= t.Rows(); ++r)
    for (int c = 1; c <= t.Cols(); ++c)
      if (t.Cell(r, c).fg != window_pen.fg || t.Cell(r, c).bg != window_pen.bg ||
          t.Cell(r, c).reverse)
        return testing::AssertionFailure()
               << "row " << r << " column " << c << ": " << t.Cell(r, c) << "\n"
               << t.Dump();
  return testing::AssertionSuccess();
}

struct Locale {
  const char* name;
  Env env;
  bool utf8;
};

void PrintTo(const Locale& locale, std::ostream* out) { *out << locale.name; }

class TypedJunk : public testing::TestWithParam<Locale> {};

TEST_P(TypedJunk, AtTheQuestionNeverReachesTheTerminalAsACommand) {
  Terminal t;
  StartNumino(t, GetParam().env);
  ASSERT_TRUE(ReachPrinterQuestion(t));
  const std::vector<Cell> menu = Cells(t, 1, kMenuRows);
  const Cell window_pen = t.Cell(14, 1);

  t.Send(Range(0x01, 0x1f, kNotTypedAsJunk));
  t.Send(kClearLine);
  t.Send(Range(0x20, 0xff));
  // The junk was echoed, so the checks look at a screen that took it.
  ASSERT_TRUE(t.WaitForText("89:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_TRUE(ScreenIntact(t, menu, window_pen));
  t.Send(kClearLine);
  t.Send("é€☺中文字" + C1AsUtf8() + Range(0x80, 0x9f) + "<utf8>");
  ASSERT_TRUE(t.WaitForText("<utf8>"));
  if (GetParam().utf8) {
    EXPECT_TRUE(t.Contains("é")) << t.Dump();
    EXPECT_TRUE(t.Contains("☺")) << t.Dump();
  }
  EXPECT_TRUE(ScreenIntact(t, menu, window_pen));
  for (const std::string& sequence : kHostileSequences) {
    t.Send(kClearLine);
    t.Send(sequence + "<seq>");
    ASSERT_TRUE(t.WaitForText("<seq>"));
    EXPECT_TRUE(ScreenIntact(t, menu, window_pen)) << "after \"" << Escaped(sequence) << "\"";
  }
  t.Send(kClearLine);
  ASSERT_TRUE(AnswerPrinterQuestion(t, "n"));
  ASSERT_NO_FATAL_FAILURE(EndWithF6(t));

  EXPECT_EQ(t.Title(), "");
  EXPECT_FALSE(t.AltScreen());
  for (int mode : {1, 1000, 1002, 1006, 1049, 2004})
    EXPECT_EQ(t.DecMode(mode), std::nullopt) << "mode " << mode;
  EXPECT_TRUE(OnlyRendererSequences(t.RawOutput()));
  if (!GetParam().utf8) {
    EXPECT_EQ(t.RawOutput().find_first_of(Range(0x80, 0xff)), std::string::npos)
        << "not 7-bit in the C locale";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTerminalSetting, TypedJunk,
                         testing::Values(Locale{"Utf8", {}, true},
                                         Locale{"CLocale", {{"LC_ALL", "C"}}, false},
                                         Locale{"TrueColour", {{"COLORTERM", "truecolor"}}, true},
                                         Locale{"NoColour", {{"NO_COLOR", "1"}}, true}),
                         CaseName());

// ---------------------------------------------------------------- a flood

constexpr std::size_t kFloodSize = 1 << 20;

// Random bytes, fixed seed, without F6 (CSI 17~ in every form), which would end the
// run early. The BEL at the end completes any sequence left open.
std::string Flood() {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(kFloodSize, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(random));
  for (std::size_t at = bytes.find("\033[17"); at != std::string::npos;
       at = bytes.find("\033[17", at))
    bytes[at + 3] = '2';
  return bytes + "\a";
}

// The print window's text (of ASCII only), to tell when a new result has come.
std::vector<std::string> WindowRows(const Terminal& t, int width = 80) {
  std::vector<std::string> rows;
  for (int r = kWindowTop; r <= 25; ++r)
    rows.push_back(t.Row(r).substr(0, static_cast<std::size_t>(width)));
  return rows;
}

// Every cell right of and below the 80x25 text is blank in the border colour.
bool BorderIs(const Terminal& t, int ansi_colour) {
  for (int r = 1; r <= t.Rows(); ++r)
    for (int c = r > 25 ? 1 : 81; c <= t.Cols(); ++c)
      if (t.Cell(r, c).ch != U' ' || t.Cell(r, c).bg != ansi_colour) return false;
  return true;
}

TEST(HostileInput, AMegabyteOfRandomKeysAtTheMenuLeavesItWorking) {
  // The flood holds Ctrl+P, the printer echo: a printer is there to take the copy.
  PrinterPty printer;
  Terminal t;
  StartNumino(t, {}, {.printer = &printer});
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
  t.Send(Flood());
  t.Send(" ");  // ends a pause (Ctrl+S) the flood may have left
  const std::vector<std::string> before = WindowRows(t);
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitFor(
      [&] {
        const int last = LastResultRow(t);
        return WindowRows(t) != before && last > 0 && RowMatches(t, last, kLottoPattern);
      },
      "a new Lotto result after the flood", std::chrono::seconds(30)));
  ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
  EXPECT_TRUE(OnlyRendererSequences(t.RawOutput()));
}

// ---------------------------------------------------------------- resize storm

// Printed result blocks so far; the printer tells what the screen should show even
// while the terminal is too small to show it.
std::vector<std::string> PrintedResults(PrinterPty& printer) {
  static const std::regex kBlock("\r\n(YOUR LOTTO 47 PICKS ARE: (?:\\d\\d ){6})\r\n\r\n");
  std::vector<std::string> lines;
  const std::string& bytes = printer.Bytes();
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), kBlock), end; it != end; ++it)
    lines.push_back((*it)[1].str());
  return lines;
}

// What rows 12-25 hold after `results` (at least four): every result on its third
// row from the one before, the newest on row 23, the rest blank.
std::vector<std::string> ExpectedWindow(const std::vector<std::string>& results) {
  std::vector<std::string> rows(14, kBlankRow);
  for (std::size_t k = 0; k < 4; ++k) {
    rows[11 - 3 * k] = RowOf(results[results.size() - 1 - k]);  // rows 23, 20, 17, 14
  }
  return rows;
}

TEST(HostileInput, ResizeStormWhileResultsScrollEndsOnTheModelsScreen) {
  constexpr int kResults = 100;  // two resizes each
  PrinterPty printer;
  Terminal t;
  StartNumino(t, {}, {.printer = &printer});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  const std::vector<Cell> menu_before = Cells(t, 1, kMenuRows);
  const Cell window_pen = t.Cell(13, 1);

  std::mt19937 random(80025);
  std::uniform_int_distribution<int> rows(1, 60), cols(1, 200);
  for (int k = 1; k <= kResults; ++k) {
    t.Resize(rows(random), cols(random));
    t.Send(key::F1);
    t.Resize(rows(random), cols(random));
    ASSERT_TRUE(
        t.WaitFor([&] { return PrintedResults(printer).size() == static_cast<std::size_t>(k); },
                  "result " + std::to_string(k) + " printed"));
  }
  const std::vector<std::string> expected = ExpectedWindow(PrintedResults(printer));

  // A terminal may keep, drop or reflow its cells on a resize (libvterm 0.3 drops the
  // colours of a row's closing blanks): what counts is the screen after the program's
  // full repaint for the last size, which begins by freeing the scroll region.
  auto full_repaint_since = [&](std::size_t from) {
    const std::string& raw = t.RawOutput();
    const auto reset = raw.find("\033[r", from);
    return reset != std::string::npos && raw.find("\033[?2026l", reset) != std::string::npos;
  };

  // Larger: the text at the top left, the rest in the border colour (black by now).
  std::size_t before_repaint = t.RawOutput().size();
  t.Resize(30, 100);
  ASSERT_TRUE(t.WaitFor(
      [&] {
        return full_repaint_since(before_repaint) && WindowRows(t, 80) == expected &&
               BorderIs(t, 0);
      },
      "the results at the top left inside a black border"));

  before_repaint = t.RawOutput().size();
  t.Resize(25, 80);
  ASSERT_TRUE(
      t.WaitFor([&] { return full_repaint_since(before_repaint) && WindowRows(t) == expected; },
                "the last four results in rows 14-23"));
  EXPECT_TRUE(ScreenIntact(t, menu_before, window_pen));

  // A forced full repaint of the same size draws exactly what is shown.
  const std::vector<Cell> shown = Cells(t, 1, 25);
  before_repaint = t.RawOutput().size();
  t.Signal(SIGWINCH);
  ASSERT_TRUE(t.WaitFor([&] { return full_repaint_since(before_repaint); }, "a full repaint"));
  EXPECT_EQ(Cells(t, 1, 25), shown) << t.Dump();
  ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
}

// ---------------------------------------------------------------- a long run

// A sanitizer's allocator holds freed memory back on purpose, so resident memory says
// nothing about leaks there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// Resident memory of a running process, in KiB (0 if unreadable).
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Counts result headings in the output as it grows, reading each byte once.
class HeadingCounter {
 public:
  explicit HeadingCounter(const Terminal& t) : t_(t), scanned_(t.RawOutput().size()) {}
  std::size_t Count() {
    const std::string& raw = t_.RawOutput();
    for (std::size_t at = raw.find(kLottoHeading, scanned_); at != std::string::npos;
         at = raw.find(kLottoHeading, at + 1)) {
      ++count_;
      scanned_ = at + 1;
    }
    // A heading may still be arriving only where fewer bytes than its length are left.
    if (raw.size() >= kLottoHeading.size())
      scanned_ = std::max(scanned_, raw.size() - kLottoHeading.size() + 1);
    return count_;
  }

 private:
  const Terminal& t_;
  std::size_t scanned_;
  std::size_t count_ = 0;
};

TEST(HostileInput, TenThousandResultsInOneRunKeepMemoryFlat) {
  constexpr std::size_t kWarmUp = 1000, kTotal = 10000;
  constexpr long kAllowedGrowthKib = 1024;
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
  HeadingCounter headings(t);
  long warm_kib = 0;
  // One press at a time: a second press while F1's own result runs would count once.
  for (std::size_t k = 1; k <= kTotal; ++k) {
    t.Send(key::F1);
    ASSERT_TRUE(t.WaitFor([&] { return headings.Count() >= k; }, "result " + std::to_string(k)));
    if (k == kWarmUp) warm_kib = ResidentKib(t.Pid());
  }
  const long end_kib = ResidentKib(t.Pid());
  ASSERT_GT(warm_kib, 0);
  if (!kSanitizedBuild) {
    EXPECT_LE(end_kib - warm_kib, kAllowedGrowthKib)
        << "resident memory grew from " << warm_kib << " KiB to " << end_kib << " KiB";
  }
  EXPECT_TRUE(RowMatches(t, 23, kLottoPattern)) << t.Dump();
  ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
  EXPECT_EQ(headings.Count(), kTotal) << "a press gave more than one result";
  RecordProperty("resident_kib_after_1000", std::to_string(warm_kib));
  RecordProperty("resident_kib_after_10000", std::to_string(end_kib));
}

}  // namespace
}  // namespace e2e
