// The same keys as each family of terminals sends them: the program must do exactly the
// same for all. Each family edits the printer answer with its own Home, End, Del,
// Backspace and Ins, draws with its own F1 and F5 and quits with its own F6; the printer
// and the screen then hold the same for every family (the clock is frozen, so the picks
// are too). Then function keys with modifiers, and the hot keys' legacy substitutes.
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr const char* kPrinterQuestion = "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]";
constexpr int kAnswerCol = 57;
constexpr const char* kInstruction = " PLEASE MAKE A SELECTION FROM THE ABOVE MENU";
constexpr const char* kFarewell = "HOWEVER, THE AUTHOR ASKS THAT IF YOU WIN BIG MONEY WITH";
const std::string kLotto = "YOUR LOTTO 47 PICKS ARE: (\\d\\d ){6}";
const std::string kKeno = "YOUR KENO PICKS ARE: (\\d\\d ){10}";
const std::string kDaily3 = "YOUR DAILY 3 PICK IS: \\d{3} ";
const std::string kDaily4 = "YOUR DAILY 4 PICK IS: \\d{4} ";

// The kitty keyboard protocol, which libvterm does not speak: the test answers the query.
constexpr std::string_view kKittyFlagsReply = "\x1b[?0u";
constexpr std::string_view kKittyPush = "\x1b[>27u";

// A key's press and release as kitty 0.26 sends them once the program's flags are pushed.
std::string KittyKey(std::string_view press, std::string_view release) {
  return std::string(press) + std::string(release);
}

// Typed text in kitty's form: code, modifiers and the text; upper case with Shift held.
std::string KittyText(std::string_view text) {
  std::string bytes;
  for (const char c : text) {
    const bool upper = c >= 'A' && c <= 'Z';
    const std::string code = std::to_string(upper ? c - 'A' + 'a' : c);
    const std::string typed = std::to_string(c);
    if (upper) bytes += "\x1b[57441u";
    bytes += "\x1b[" + code + (upper ? ";2;" : ";;") + typed + "u";
    if (upper) bytes += "\x1b[57441;2:3u";
    bytes += "\x1b[" + code + ";1:3u";
  }
  return bytes;
}

std::string Plain(std::string_view text) { return std::string(text); }

struct Family {
  const char* name;
  std::string_view reply;  // the answer to the keyboard protocol query, empty for none
  std::function<std::string(std::string_view)> text;
  std::string home, end, del, backspace, ins, enter, f1, f5, f6;
};

void PrintTo(const Family& f, std::ostream* out) { *out << f.name; }

// Fields: name, reply, text; Home, End, Del, Backspace, Ins, Enter; F1, F5, F6.
const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"Xterm", "", Plain,
       "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1bOP", "\x1b[15~", "\x1b[17~"},
      // xterm with the cursor keys in application mode
      {"XtermApplicationKeys", "", Plain,
       "\x1bOH", "\x1bOF", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1bOP", "\x1b[15~", "\x1b[17~"},
      {"Vt220", "", Plain,
       "\x1b[1~", "\x1b[4~", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1b[11~", "\x1b[15~", "\x1b[17~"},
      {"Rxvt", "", Plain,
       "\x1b[7~", "\x1b[8~", "\x1b[3~", "\x08", "\x1b[2~", "\r",
       "\x1b[11~", "\x1b[15~", "\x1b[17~"},
      {"LinuxConsole", "", Plain,
       "\x1b[1~", "\x1b[4~", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1b[[A", "\x1b[[E", "\x1b[17~"},
      {"TmuxAndScreen", "", Plain,
       "\x1b[1~", "\x1b[4~", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1bOP", "\x1b[15~", "\x1b[17~"},
      {"Kitty", kKittyFlagsReply, KittyText,
       KittyKey("\x1b[H", "\x1b[1;1:3H"), KittyKey("\x1b[F", "\x1b[1;1:3F"), KittyKey("\x1b[3~", "\x1b[3;1:3~"),
       KittyKey("\x1b[127u", "\x1b[127;1:3u"), KittyKey("\x1b[2~", "\x1b[2;1:3~"), KittyKey("\x1b[13u", "\x1b[13;1:3u"),
       KittyKey("\x1b[P", "\x1b[1;1:3P"), KittyKey("\x1b[15~", "\x1b[15;1:3~"), KittyKey("\x1b[17~", "\x1b[17;1:3~")},
      // kitty's keypad with Num Lock off: its own key numbers for Home, End, Del, Ins and Enter
      {"KittyKeypad", kKittyFlagsReply, KittyText,
       KittyKey("\x1b[57423u", "\x1b[57423;1:3u"), KittyKey("\x1b[57424u", "\x1b[57424;1:3u"),
       KittyKey("\x1b[57426u", "\x1b[57426;1:3u"), KittyKey("\x1b[127u", "\x1b[127;1:3u"),
       KittyKey("\x1b[57425u", "\x1b[57425;1:3u"), KittyKey("\x1b[57414u", "\x1b[57414;1:3u"),
       KittyKey("\x1b[P", "\x1b[1;1:3P"), KittyKey("\x1b[15~", "\x1b[15;1:3~"), KittyKey("\x1b[17~", "\x1b[17;1:3~")},
  };
  return families;
}

std::string RowOf(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// The program draws each frame between the marks of synchronized output: a wait ends when
// its condition holds on a whole frame.
testing::AssertionResult WaitForFrame(Terminal& t, const std::function<bool()>& shown, std::string_view what) {
  return t.WaitFor([&] { return t.DecMode(2026) != true && shown(); }, what);
}

bool RowMatches(const Terminal& t, int row, const std::string& pattern) {
  return std::regex_match(t.Row(row), std::regex(pattern + " *"));
}

testing::AssertionResult WaitForRow(Terminal& t, int row, const std::string& pattern) {
  return WaitForFrame(t, [&] { return RowMatches(t, row, pattern); },
                      "/" + pattern + "/ on row " + std::to_string(row));
}

testing::AssertionResult WaitForAnswer(Terminal& t, std::string_view answer) {
  return WaitForFrame(t,
                      [&] {
                        return t.Row(14) == RowOf(std::string(kPrinterQuestion) + std::string(answer)) &&
                               t.CursorRow() == 14 && t.CursorCol() == kAnswerCol + int(answer.size());
                      },
                      "the answer \"" + std::string(answer) + "\" with the cursor after it");
}

testing::AssertionResult AtTitle(Terminal& t) {
  return WaitForFrame(t, [&] { return t.RowFrom(20, 26).starts_with("PRESS ANY KEY TO CONTINUE"); }, "the title");
}

testing::AssertionResult AtMenuLoop(Terminal& t) {
  return WaitForFrame(t, [&] { return t.Row(13) == RowOf(kInstruction) && !t.CursorVisible(); },
                      "the idle menu");
}

void Start(Terminal& t, const Family& family, Options options = {}) {
  options.frozen_clock = kFrozenNoon;
  t.Start({kNuminoBinary}, {}, options);
  if (family.reply.empty()) return;
  t.Send(family.reply);
  ASSERT_TRUE(t.WaitFor([&] { return t.RawOutput().find(kKittyPush) != std::string::npos; }, "the flags pushed"));
}

void ReachQuestion(Terminal& t, const Family& family, Options options = {}) {
  ASSERT_NO_FATAL_FAILURE(Start(t, family, options));
  ASSERT_TRUE(AtTitle(t));
  t.Send(family.text("x"));
  ASSERT_TRUE(WaitForAnswer(t, ""));
}

// What a run leaves: the printer's bytes and the print window after F5.
struct Outcome {
  std::string printed;
  std::vector<std::string> window;
};

// Records a failed wait; true when it failed, so that the run stops there.
bool Failed(const testing::AssertionResult& result) {
  if (!result) ADD_FAILURE() << result.message();
  return !result;
}

constexpr int kBlockCursor = 1;  // libvterm's numbers
constexpr int kUnderlineCursor = 2;

// "aYb", Home, Del, End, Backspace leave "Y" only if every editing key did its part, so
// printing is on; then Ins twice, F1, F5 and F6.
Outcome RunFamily(const Family& family) {
  PrinterPty printer;
  Terminal t;
  Outcome run;
  ReachQuestion(t, family, {.printer = &printer});
  if (testing::Test::HasFatalFailure()) return run;
  t.Send(family.text("aYb"));
  if (Failed(WaitForAnswer(t, "aYb"))) return run;
  for (const std::string* edit : {&family.home, &family.del, &family.end, &family.backspace}) t.Send(*edit);
  if (Failed(WaitForAnswer(t, "Y"))) return run;
  // Ins switches to inserting, shown by a taller cursor, and back.
  t.Send(family.ins);
  if (Failed(WaitForFrame(t, [&] { return t.CursorShape() == kBlockCursor; }, "the insert cursor"))) return run;
  t.Send(family.ins);
  if (Failed(WaitForFrame(t, [&] { return t.CursorShape() == kUnderlineCursor; }, "the overwrite cursor")))
    return run;
  t.Send(family.enter);
  if (Failed(AtMenuLoop(t))) return run;

  t.Send(family.f1);
  if (Failed(WaitForRow(t, 17, kLotto))) return run;
  t.Send(family.f5);
  if (Failed(WaitForRow(t, 23, kDaily4))) return run;
  for (int row = 12; row <= 25; ++row) run.window.push_back(t.Row(row));
  t.Send(family.f6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(kFarewell)) << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return printer.Bytes().ends_with("\f\r\n"); }, "the farewell's form feed"));
  run.printed = printer.Bytes();
  return run;
}

const Outcome& XtermRun() {
  static const Outcome run = RunFamily(Families().front());
  return run;
}

class TerminalFamily : public testing::TestWithParam<Family> {};

TEST_P(TerminalFamily, EditsDrawsPrintsAndQuitsLikeEveryOther) {
  const Outcome run = RunFamily(GetParam());
  // The printed blocks: Lotto from F1, then F5's four, then the form feed of the farewell.
  std::string pattern;
  for (const std::string* line : {&kLotto, &kLotto, &kKeno, &kDaily3, &kDaily4})
    pattern += "\r\n" + *line + "\r\n\r\n";
  pattern += "\f\r\n";
  EXPECT_TRUE(std::regex_match(run.printed, std::regex(pattern))) << testing::PrintToString(run.printed);
  EXPECT_EQ(run.printed, XtermRun().printed) << "printed otherwise than with xterm's keys";
  EXPECT_EQ(run.window, XtermRun().window) << "the results differ from those with xterm's keys";
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalFamily, testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- function keys with modifiers

struct ModifiedKey {
  const char* name;
  std::string bytes;
  int row;  // where the last line it draws ends up
  const std::string* last;
};

void PrintTo(const ModifiedKey& k, std::ostream* out) { *out << k.name; }

class ModifiedFunctionKey : public testing::TestWithParam<ModifiedKey> {};

// Shift, Ctrl and Alt do not change what F1 to F5 do.
TEST_P(ModifiedFunctionKey, DrawsWhatTheKeyAloneDraws) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachQuestion(t, Families().front()));
  t.Send("n\r");
  ASSERT_TRUE(AtMenuLoop(t));
  t.Send(GetParam().bytes);
  ASSERT_TRUE(WaitForRow(t, GetParam().row, *GetParam().last));
  t.Send("\x1b[17;5~");  // Ctrl+F6
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifiedFunctionKey,
    testing::Values(ModifiedKey{"XtermShiftF1", "\x1b[1;2P", 17, &kLotto},
                    ModifiedKey{"XtermCtrlF2", "\x1b[1;5Q", 17, &kKeno},
                    ModifiedKey{"XtermAltF3", "\x1b[1;3R", 17, &kDaily3},
                    ModifiedKey{"XtermCtrlShiftF4", "\x1b[1;6S", 17, &kDaily4},
                    ModifiedKey{"XtermCtrlAltF5", "\x1b[15;7~", 23, &kDaily4},
                    ModifiedKey{"OldXtermCtrlF1", "\x1bO5P", 17, &kLotto},
                    ModifiedKey{"RxvtCtrlF2", "\x1b[12^", 17, &kKeno},
                    ModifiedKey{"RxvtShiftF3", "\x1b[25~", 17, &kDaily3},
                    ModifiedKey{"RxvtCtrlShiftF4", "\x1b[14@", 17, &kDaily4},
                    ModifiedKey{"RxvtShiftF5", "\x1b[28~", 23, &kDaily4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- hot keys on legacy terminals

// A result block as the screen echo copies it: the line end before it as CR LF, the
// characters, then two line ends.
std::string EchoedBlock(std::string_view line) { return "\r\n" + std::string(line) + "\r\n\r\n"; }

// No legacy terminal sends Ctrl+PrtSc: Ctrl+P stands for it.
TEST(LegacyHotKeys, CtrlPSwitchesThePrinterEchoOnAndOff) {
  PrinterPty printer;
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachQuestion(t, Families().front(), {.printer = &printer}));
  t.Send("n\r");
  ASSERT_TRUE(AtMenuLoop(t));
  t.Send(key::Ctrl('p'));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForRow(t, 17, kLotto));
  const std::string echoed = EchoedBlock(t.Row(17).substr(0, 43));
  ASSERT_TRUE(printer.WaitForBytes(echoed.size()));
  EXPECT_EQ(printer.Bytes(), echoed);

  t.Send(key::Ctrl('p'));
  t.Send(key::F2);
  ASSERT_TRUE(WaitForRow(t, 20, kKeno));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  printer.Pump();
  EXPECT_EQ(printer.Bytes(), echoed) << "printed after the echo was switched off";
}

struct PauseKey {
  const char* name;
  std::string bytes;
};

void PrintTo(const PauseKey& k, std::ostream* out) { *out << k.name; }

class LegacyPause : public testing::TestWithParam<PauseKey> {};

// At the question the pause shows itself: the key that ends it never reaches the answer.
TEST_P(LegacyPause, DropsTheKeyThatEndsIt) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachQuestion(t, Families().front()));
  t.Send(GetParam().bytes);
  t.Send("x");
  t.Send("n");
  ASSERT_TRUE(WaitForAnswer(t, "n"));
  t.Send(key::Enter);
  ASSERT_TRUE(AtMenuLoop(t));
}

INSTANTIATE_TEST_SUITE_P(Keys, LegacyPause,
                         testing::Values(PauseKey{"CtrlSStandsForCtrlNumLock", key::Ctrl('s')},
                                         PauseKey{"LinuxConsolePause", "\x1b[P"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
