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

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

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
  bool speaks_kitty;  // answers the keyboard protocol query
  std::function<std::string(std::string_view)> text;
  std::string home, end, del, backspace, ins, enter, f1, f5, f6;
  std::string term = "xterm-256color";
};

void PrintTo(const Family& f, std::ostream* out) { *out << f.name; }

// Fields: name, speaks_kitty, text; Home, End, Del, Backspace, Ins, Enter; F1, F5, F6;
// TERM where the family's forms need it.
const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"Xterm", false, Plain, "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f", "\x1b[2~", "\r", "\x1bOP",
       "\x1b[15~", "\x1b[17~"},
      // xterm with the cursor keys in application mode
      {"XtermApplicationKeys", false, Plain, "\x1bOH", "\x1bOF", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1bOP", "\x1b[15~", "\x1b[17~"},
      {"Vt220", false, Plain, "\x1b[1~", "\x1b[4~", "\x1b[3~", "\x7f", "\x1b[2~", "\r", "\x1b[11~",
       "\x1b[15~", "\x1b[17~"},
      {"Rxvt", false, Plain, "\x1b[7~", "\x1b[8~", "\x1b[3~", "\x08", "\x1b[2~", "\r", "\x1b[11~",
       "\x1b[15~", "\x1b[17~"},
      // rxvt-unicode's Shift+F1 for F1: the same trap
      {"RxvtUnicode", false, Plain, "\x1b[7~", "\x1b[8~", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1b[23~", "\x1b[15~", "\x1b[17~", "rxvt-unicode-256color"},
      {"LinuxConsole", false, Plain, "\x1b[1~", "\x1b[4~", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1b[[A", "\x1b[[E", "\x1b[17~"},  // TERM=linux would change the screen's forms
      // st with keypad transmit off: Delete and Insert in its own forms
      {"St", false, Plain, "\x1b[H", "\x1b[4~", "\x1b[P", "\x7f", "\x1b[4h", "\r", "\x1bOP",
       "\x1b[15~", "\x1b[17~", "st-256color"},
      {"TmuxAndScreen", false, Plain, "\x1b[1~", "\x1b[4~", "\x1b[3~", "\x7f", "\x1b[2~", "\r",
       "\x1bOP", "\x1b[15~", "\x1b[17~"},
      {"Kitty", true, KittyText, KittyKey("\x1b[H", "\x1b[1;1:3H"),
       KittyKey("\x1b[F", "\x1b[1;1:3F"), KittyKey("\x1b[3~", "\x1b[3;1:3~"),
       KittyKey("\x1b[127u", "\x1b[127;1:3u"), KittyKey("\x1b[2~", "\x1b[2;1:3~"),
       KittyKey("\x1b[13u", "\x1b[13;1:3u"), KittyKey("\x1b[P", "\x1b[1;1:3P"),
       KittyKey("\x1b[15~", "\x1b[15;1:3~"), KittyKey("\x1b[17~", "\x1b[17;1:3~")},
      // kitty's keypad with Num Lock off: its own key numbers for Home, End, Del, Ins and Enter
      {"KittyKeypad", true, KittyText, KittyKey("\x1b[57423u", "\x1b[57423;1:3u"),
       KittyKey("\x1b[57424u", "\x1b[57424;1:3u"), KittyKey("\x1b[57426u", "\x1b[57426;1:3u"),
       KittyKey("\x1b[127u", "\x1b[127;1:3u"), KittyKey("\x1b[57425u", "\x1b[57425;1:3u"),
       KittyKey("\x1b[57414u", "\x1b[57414;1:3u"), KittyKey("\x1b[P", "\x1b[1;1:3P"),
       KittyKey("\x1b[15~", "\x1b[15;1:3~"), KittyKey("\x1b[17~", "\x1b[17;1:3~")},
  };
  return families;
}

void Start(Terminal& t, const Family& family, const Options& options = {}) {
  StartNuminoAtNoon(t, {{"TERM", family.term}}, options);
  if (family.speaks_kitty) {
    ASSERT_TRUE(AnswerAsKitty(t));
  }
}

void ReachQuestion(Terminal& t, const Family& family, const Options& options = {}) {
  ASSERT_NO_FATAL_FAILURE(Start(t, family, options));
  ASSERT_TRUE(AtTitle(t));
  t.Send(family.text("x"));
  ASSERT_TRUE(AtPrinterQuestion(t));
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
  if (Failed(ShowsAnswer(t, "aYb"))) return run;
  for (const std::string* edit : {&family.home, &family.del, &family.end, &family.backspace})
    t.Send(*edit);
  if (Failed(ShowsAnswer(t, "Y"))) return run;
  // Ins switches to inserting, shown by a taller cursor, and back.
  t.Send(family.ins);
  const auto cursor_is = [&t](auto shape) {
    return [&t, shape] { return t.CursorShape() == shape; };
  };
  if (Failed(WaitForFrame(t, cursor_is(kBlockCursor), "the insert cursor"))) return run;
  t.Send(family.ins);
  if (Failed(WaitForFrame(t, cursor_is(kUnderlineCursor), "the overwrite cursor"))) return run;
  t.Send(family.enter);
  if (Failed(AtIdleMenu(t))) return run;

  t.Send(family.f1);
  if (Failed(WaitForRowInFrame(t, 17, kLottoPattern))) return run;
  t.Send(family.f5);
  if (Failed(WaitForRowInFrame(t, 23, kDaily4Pattern))) return run;
  for (int row = 12; row <= 25; ++row) run.window.push_back(t.Row(row));
  t.Send(family.f6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(kFarewellFirstLine)) << t.Dump();
  EXPECT_TRUE(
      t.WaitFor([&] { return printer.Bytes().ends_with(kFormFeed); }, "the farewell's form feed"));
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
  for (const std::string* line :
       {&kLottoPattern, &kLottoPattern, &kKenoPattern, &kDaily3Pattern, &kDaily4Pattern})
    pattern += PrintedBlock(*line);
  pattern += kFormFeed;
  EXPECT_TRUE(std::regex_match(run.printed, std::regex(pattern)))
      << testing::PrintToString(run.printed);
  EXPECT_EQ(run.printed, XtermRun().printed) << "printed otherwise than with xterm's keys";
  EXPECT_EQ(run.window, XtermRun().window) << "the results differ from those with xterm's keys";
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalFamily, testing::ValuesIn(Families()), CaseName());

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
  ASSERT_TRUE(AnswerPrinterQuestion(t, "n"));
  t.Send(GetParam().bytes);
  ASSERT_TRUE(WaitForRowInFrame(t, GetParam().row, *GetParam().last));
  t.Send("\x1b[17;5~");  // Ctrl+F6
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifiedFunctionKey,
    testing::Values(ModifiedKey{"XtermShiftF1", "\x1b[1;2P", 17, &kLottoPattern},
                    ModifiedKey{"XtermCtrlF2", "\x1b[1;5Q", 17, &kKenoPattern},
                    ModifiedKey{"XtermAltF3", "\x1b[1;3R", 17, &kDaily3Pattern},
                    ModifiedKey{"XtermCtrlShiftF4", "\x1b[1;6S", 17, &kDaily4Pattern},
                    ModifiedKey{"XtermCtrlAltF5", "\x1b[15;7~", 23, &kDaily4Pattern},
                    ModifiedKey{"OldXtermCtrlF1", "\x1bO5P", 17, &kLottoPattern},
                    ModifiedKey{"RxvtCtrlF2", "\x1b[12^", 17, &kKenoPattern},
                    ModifiedKey{"RxvtShiftF3", "\x1b[25~", 17, &kDaily3Pattern},
                    ModifiedKey{"RxvtCtrlShiftF4", "\x1b[14@", 17, &kDaily4Pattern},
                    ModifiedKey{"RxvtShiftF5", "\x1b[28~", 23, &kDaily4Pattern}),
    CaseName());

// ---------------------------------------------------------------- hot keys on legacy terminals

// No legacy terminal sends Ctrl+PrtSc: Ctrl+P stands for it.
TEST(LegacyHotKeys, CtrlPSwitchesThePrinterEchoOnAndOff) {
  PrinterPty printer;
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachQuestion(t, Families().front(), {.printer = &printer}));
  ASSERT_TRUE(AnswerPrinterQuestion(t, "n"));
  t.Send(key::Ctrl('p'));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForRowInFrame(t, 17, kLottoPattern));
  const std::string echoed = PrintedBlock(t.Row(17).substr(0, 43));
  ASSERT_TRUE(printer.WaitForBytes(echoed.size()));
  EXPECT_EQ(printer.Bytes(), echoed);

  t.Send(key::Ctrl('p'));
  t.Send(key::F2);
  ASSERT_TRUE(WaitForRowInFrame(t, 20, kKenoPattern));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  printer.Pump();
  EXPECT_EQ(printer.Bytes(), echoed) << "printed after the echo was switched off";
}

struct PauseKey {
  const char* name;
  const char* term;
  std::string bytes;
};
void PrintTo(const PauseKey& key, std::ostream* out) { *out << key.name; }

class LegacyPause : public testing::TestWithParam<PauseKey> {};

// At the question the pause shows itself: the key that ends it never reaches the answer.
TEST_P(LegacyPause, DropsTheKeyThatEndsIt) {
  Terminal t;
  Family xterm_keys = Families().front();
  xterm_keys.term = GetParam().term;
  ASSERT_NO_FATAL_FAILURE(ReachQuestion(t, xterm_keys));
  t.Send(GetParam().bytes);
  t.Send("x");
  t.Send("n");
  ASSERT_TRUE(ShowsAnswer(t, "n"));
  t.Send(key::Enter);
  ASSERT_TRUE(AtIdleMenu(t));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LegacyPause,
    testing::Values(PauseKey{"CtrlSStandsForCtrlNumLock", "xterm-256color", key::Ctrl('s')},
                    PauseKey{"LinuxConsolePause", "linux", "\x1b[P"}),
    [](const testing::TestParamInfo<PauseKey>& test) { return test.param.name; });

}  // namespace
}  // namespace e2e
