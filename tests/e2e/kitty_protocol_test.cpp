// The program in a terminal that reports every press, repeat and release (the kitty
// keyboard protocol). libvterm does not speak it, so the test plays that terminal: it
// answers the program's query itself and then types what kitty 0.26 sends once the
// program's flags are pushed. The byte forms below were recorded from a real kitty 0.26.5
// under Xvfb (tools/try-terminals.sh writes them to kitty-keys.txt); kitty's release
// events carry the modifier and lock state as it saw it, which the program must not
// mistake for a held key.
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr std::string_view kQuery = terminal::seq::kKeyboardProtocolQuery;
constexpr std::string_view kPop = terminal::seq::kKeyboardProtocolPop;
constexpr std::string_view kDeviceAttributesQuery = terminal::seq::kDeviceAttributesQuery;

// What kitty 0.26 sends with the pushed flags, each key's press and then its release.
// Num Lock on adds 128 to the modifier field (Caps Lock 64), which kitty keeps sending
// until Num Lock is pressed again.
namespace kitty {
constexpr std::string_view kShiftAlone = "\x1b[57441u\x1b[57441;2:3u";
constexpr std::string_view kCtrlAlone = "\x1b[57442;5u\x1b[57442;5:3u";
constexpr std::string_view kAltAlone = "\x1b[57443u\x1b[57443;3:3u";
constexpr std::string_view kCapsLockOn = "\x1b[57358u\x1b[57358;65:3u";
constexpr std::string_view kCapsLockOff = "\x1b[57358;65u\x1b[57358;65:3u";
constexpr std::string_view kNumLockOn = "\x1b[57360u\x1b[57360;129:3u";
constexpr std::string_view kNumLockOff = "\x1b[57360;129u\x1b[57360;129:3u";
constexpr std::string_view kEnter = "\x1b[13u\x1b[13;1:3u";
constexpr std::string_view kF1Press = "\x1b[P";
constexpr std::string_view kF1Repeat = "\x1b[1;1:2P";
constexpr std::string_view kF1Release = "\x1b[1;1:3P";
constexpr std::string_view kF2 = "\x1b[Q\x1b[1;1:3Q";
constexpr std::string_view kF6 = "\x1b[17~\x1b[17;1:3~";

// A lower-case letter's press (its code and its text) and release; `mods` is kitty's
// modifier field, 129 with Num Lock on.
std::string Letter(char c, int mods = 1) {
  const std::string code = std::to_string(static_cast<unsigned char>(c));
  const std::string field = mods == 1 ? "" : std::to_string(mods);
  return "\x1b[" + code + ";" + field + ";" + code + "u\x1b[" + code + ";" + std::to_string(mods) +
         ":3u";
}

// Ctrl held around a key: Ctrl's press, the key with Ctrl, Ctrl's release, the key's release.
std::string WithCtrl(int code) {
  const std::string key = std::to_string(code);
  return "\x1b[57442u\x1b[" + key + ";5u\x1b[57442;5:3u\x1b[" + key + ";1:3u";
}

// Ctrl+NumLock also switches Num Lock on.
constexpr std::string_view kCtrlNumLock =
    "\x1b[57442u\x1b[57360;5u\x1b[57442;133:3u\x1b[57360;129:3u";
const std::string kCtrlPrtSc = WithCtrl(57361);
const std::string kPause = "\x1b[57362u\x1b[57362;1:3u";
const std::string kCtrlPause = WithCtrl(57362);
const std::string kCtrlScrollLock = WithCtrl(57359);
const std::string kCtrlC = WithCtrl('c');
const std::string kCtrlP = WithCtrl('p');
// Ctrl+S, which stands for Ctrl+NumLock, with Ctrl let go first: S's release then comes
// without Ctrl. And with S let go first.
const std::string kCtrlS = WithCtrl('s');
constexpr std::string_view kCtrlSLettingGoOfSFirst =
    "\x1b[57442u\x1b[115;5u\x1b[115;5:3u\x1b[57442;1:3u";

// With Num Lock on (after Ctrl+NumLock).
constexpr std::string_view kShiftAloneNumLock = "\x1b[57441;129u\x1b[57441;130:3u";
constexpr std::string_view kAltAloneNumLock = "\x1b[57443;129u\x1b[57443;131:3u";
constexpr std::string_view kF3NumLock = "\x1b[1;129R\x1b[1;129:3R";  // kitty 0.26's F3 is CSI R
constexpr std::string_view kF6NumLock = "\x1b[17;129~\x1b[17;129:3~";
}  // namespace kitty

// Rows 12 to 25 hold these patterns on their rows; every other row is blank.
testing::AssertionResult WindowHolds(const Terminal& t,
                                     const std::vector<std::pair<int, std::string>>& rows) {
  for (int row = 12; row <= 25; ++row) {
    std::string pattern;
    for (const auto& [at, expected] : rows)
      if (at == row) pattern = expected;
    if (!RowMatches(t, row, pattern))
      return testing::AssertionFailure() << "row " << row << " is not /" << pattern << "/\n"
                                         << t.Dump();
  }
  return testing::AssertionSuccess();
}

// Starts the program and answers its query as kitty does, before libvterm's own answer to
// the device attributes that follow it; the program then pushes its flags.
void StartAsKitty(Terminal& t, const Options& options = {}) {
  StartNuminoAtNoon(t, {}, options);
  ASSERT_TRUE(AnswerAsKitty(t));
  const std::size_t query = t.RawOutput().find(kQuery);
  ASSERT_NE(query, std::string::npos) << "no keyboard query";
  EXPECT_LT(query, t.RawOutput().find(kKittyPush)) << "pushed before asking";
}

void ReachQuestionAsKitty(Terminal& t, const Options& options = {}) {
  ASSERT_NO_FATAL_FAILURE(StartAsKitty(t, options));
  ASSERT_TRUE(AtTitle(t));
  t.Send(kitty::Letter('a'));
  ASSERT_TRUE(AtPrinterQuestion(t));
}

void ReachMenuAsKitty(Terminal& t, const Options& options = {}) {
  ASSERT_NO_FATAL_FAILURE(ReachQuestionAsKitty(t, options));
  t.Send(kitty::Letter('n'));
  ASSERT_TRUE(ShowsAnswer(t, "n"));
  t.Send(kitty::kEnter);
  ASSERT_TRUE(AtIdleMenu(t));
}

// ---------------------------------------------------------------- the protocol itself

TEST(KittyKeyboard, AnsweredQueryPushesTheFlagsAndTheEndPopsThem) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachMenuAsKitty(t));
  t.Send(kitty::kF6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(kFarewellFirstLine)) << t.Dump();

  const std::string& raw = t.RawOutput();
  const std::size_t push = raw.find(kKittyPush);
  const std::size_t pop = raw.find(kPop, push);
  ASSERT_NE(pop, std::string::npos) << "the flags are left pushed";
  EXPECT_EQ(raw.find(kKittyPush, push + 1), std::string::npos) << "pushed twice";
  // After the pop the program asks for the device attributes once more and drops what
  // the terminal sent in kitty's form until that answer comes.
  EXPECT_NE(raw.find(kDeviceAttributesQuery, pop), std::string::npos)
      << "no device attributes query after the pop";
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

// Each push and pop of the flags in the order sent: '+' and '-'.
std::string PushesAndPops(const Terminal& t) {
  std::string order;
  const std::string& raw = t.RawOutput();
  for (std::size_t at = raw.find("\x1b[", 0); at != std::string::npos;
       at = raw.find("\x1b[", at + 1)) {
    if (raw.compare(at, kKittyPush.size(), kKittyPush) == 0) order += '+';
    if (raw.compare(at, kPop.size(), kPop) == 0) order += '-';
  }
  return order;
}

// A stop gives the terminal back, flags popped; taking it again pushes them again, after
// a real stop and SIGCONT (a job of a shell) as after a stop the kernel discards (the
// program leading its own session). The end pops them once more.
TEST(KittyKeyboard, StopPopsTheFlagsAndTakingTheTerminalAgainPushesThemAgain) {
  for (const bool really_stops : {true, false}) {
    SCOPED_TRACE(really_stops ? "stopped and continued" : "stop discarded");
    Terminal t;
    ASSERT_NO_FATAL_FAILURE(ReachMenuAsKitty(t, {.job_control = really_stops}));
    t.SignalForeground(SIGTSTP);
    if (really_stops) {
      ASSERT_TRUE(
          t.WaitFor([&] { return PushesAndPops(t) == "+-"; }, "the flags popped for the stop"));
      // No output tells of the stop itself: look for it.
      for (int look = 0; look < 1000 && !t.ForegroundStopped(); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(t.ForegroundStopped());
      EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
      t.SignalForeground(SIGCONT);
    }
    ASSERT_TRUE(t.WaitFor([&] { return PushesAndPops(t) == "+-+"; }, "the flags pushed again"));
    ASSERT_TRUE(AtIdleMenu(t));
    t.Send(kitty::kF1Press);
    ASSERT_TRUE(WaitForRowInFrame(t, 17, kLottoPattern));
    t.Send(kitty::kF6);
    ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
    EXPECT_EQ(PushesAndPops(t), "+-+-");
    EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
  }
}

TEST(KittyKeyboard, UnansweredQueryKeepsTheLegacyKeys) {
  Terminal t;
  StartNuminoAtNoon(t);
  ASSERT_TRUE(AtTitle(t));
  EXPECT_NE(t.RawOutput().find(kQuery), std::string::npos) << "no keyboard query";
  t.Send("x");
  ASSERT_TRUE(AtPrinterQuestion(t));
  ASSERT_TRUE(AnswerPrinterQuestion(t, "n"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForRowInFrame(t, 17, kLottoPattern));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_EQ(t.RawOutput().find("\x1b[>"), std::string::npos) << "pushed flags nobody asked for";
  EXPECT_EQ(t.RawOutput().find(kPop), std::string::npos) << "popped flags never pushed";
}

// ---------------------------------------------------------------- events

// Lone modifiers and locks at the title, then one key of each event kind at the menu, and
// the pause with the keys it must let pass or ignore.
TEST(KittyKeyboard, PressesRepeatsAndReleasesAsKittySendsThem) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(StartAsKitty(t));
  ASSERT_TRUE(AtTitle(t));
  for (std::string_view alone :
       {kitty::kShiftAlone, kitty::kCtrlAlone, kitty::kAltAlone, kitty::kCapsLockOn,
        kitty::kCapsLockOff, kitty::kNumLockOn, kitty::kNumLockOff})
    t.Send(alone);
  // Had one of them ended the title, this "a" would be the first letter of the answer.
  t.Send(kitty::Letter('a'));
  ASSERT_TRUE(AtPrinterQuestion(t));
  t.Send(kitty::Letter('n'));
  ASSERT_TRUE(ShowsAnswer(t, "n"));
  t.Send(kitty::kEnter);
  ASSERT_TRUE(AtIdleMenu(t));

  t.Send(kitty::kF1Press);
  ASSERT_TRUE(WaitForRowInFrame(t, 17, kLottoPattern));
  t.Send(kitty::kF1Repeat);  // a held key's repeat is one more press
  ASSERT_TRUE(WaitForRowInFrame(t, 20, kLottoPattern));
  t.Send(kitty::kF1Release);
  t.Send(kitty::kF2);
  ASSERT_TRUE(WaitForRowInFrame(t, 23, kKenoPattern));
  // A release taken for a press would have put a third Lotto result before the Keno one.
  EXPECT_TRUE(WindowHolds(
      t, {{13, kInstruction}, {17, kLottoPattern}, {20, kLottoPattern}, {23, kKenoPattern}}));

  // F3 during the pause is kept for after it; Shift and Alt alone and the release events
  // do not end it; the letter does, and is dropped.
  t.Send(kitty::kCtrlNumLock);
  t.Send(kitty::kF3NumLock);
  t.Send(kitty::kShiftAloneNumLock);
  t.Send(kitty::kAltAloneNumLock);
  t.Send(kitty::Letter('x', 129));
  ASSERT_TRUE(WaitForRowInFrame(t, 23, kDaily3Pattern));
  EXPECT_TRUE(WindowHolds(
      t, {{14, kLottoPattern}, {17, kLottoPattern}, {20, kKenoPattern}, {23, kDaily3Pattern}}));

  t.Send(kitty::kF6NumLock);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
}

class KittyPause : public testing::TestWithParam<NamedKeys> {};

// At the question a pause shows itself: the key that ends it is dropped, so it never
// reaches the answer; a key it should have let pass or ignored would end it early and
// the letter after it would be typed.
TEST_P(KittyPause, HoldsThroughModifiersAndLocksAndDropsTheKeyThatEndsIt) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachQuestionAsKitty(t));
  t.Send(GetParam().bytes);
  for (std::string_view alone :
       {kitty::kShiftAlone, kitty::kCtrlAlone, kitty::kAltAlone, kitty::kCapsLockOn,
        kitty::kCapsLockOff, kitty::kNumLockOn, kitty::kNumLockOff})
    t.Send(alone);
  t.Send(kitty::Letter('x'));
  t.Send(kitty::Letter('n'));
  ASSERT_TRUE(ShowsAnswer(t, "n"));
  t.Send(kitty::kEnter);
  ASSERT_TRUE(AtIdleMenu(t));
}

INSTANTIATE_TEST_SUITE_P(Keys, KittyPause,
                         testing::Values(NamedKeys{"CtrlNumLock", std::string(kitty::kCtrlNumLock)},
                                         NamedKeys{"Pause", kitty::kPause},
                                         NamedKeys{"CtrlSLettingGoOfCtrlFirst", kitty::kCtrlS},
                                         NamedKeys{"CtrlSLettingGoOfSFirst",
                                                   std::string(kitty::kCtrlSLettingGoOfSFirst)}),
                         CaseName());

class KittyBreak : public testing::TestWithParam<NamedKeys> {};

TEST_P(KittyBreak, EndsTheQuestionWithBreak) {
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachQuestionAsKitty(t));
  t.Send(kitty::Letter('a'));
  t.Send(kitty::Letter('b'));
  t.Send(GetParam().bytes);
  ASSERT_TRUE(WaitForTextInFrame(t, 15, 1, kHitAnyKey));
  EXPECT_EQ(t.Row(14), RowOf(std::string(kPrinterQuestion) + "ab*Break*"));
  EXPECT_EQ(AnswerThePause(t, kitty::Letter('k')), ExitStatus::Code(0)) << t.Dump();
  EXPECT_NE(t.RawOutput().find(kPop, t.RawOutput().find(kKittyPush)), std::string::npos)
      << "the flags are left pushed";
}

INSTANTIATE_TEST_SUITE_P(Keys, KittyBreak,
                         testing::Values(NamedKeys{"CtrlC", kitty::kCtrlC},
                                         NamedKeys{"CtrlPause", kitty::kCtrlPause},
                                         NamedKeys{"CtrlScrollLock", kitty::kCtrlScrollLock}),
                         CaseName());

// ---------------------------------------------------------------- the printer echo

class KittyEcho : public testing::TestWithParam<NamedKeys> {};

TEST_P(KittyEcho, CopiesTheScreenToThePrinterUntilPressedAgain) {
  PrinterPty printer;
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(ReachMenuAsKitty(t, {.printer = &printer}));
  t.Send(GetParam().bytes);
  t.Send(kitty::kF1Press);
  ASSERT_TRUE(WaitForRowInFrame(t, 17, kLottoPattern));
  const std::string lotto =
      t.Row(17).substr(0, 43);  // the heading and six picks, each with its space
  const std::string echoed = PrintedBlock(lotto);
  ASSERT_TRUE(printer.WaitForBytes(echoed.size()));
  EXPECT_EQ(printer.Bytes(), echoed);

  t.Send(GetParam().bytes);
  t.Send(kitty::kF2);
  ASSERT_TRUE(WaitForRowInFrame(t, 20, kKenoPattern));
  t.Send(kitty::kF6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  printer.Pump();
  EXPECT_EQ(printer.Bytes(), echoed) << "printed after the echo was switched off";
}

INSTANTIATE_TEST_SUITE_P(Keys, KittyEcho,
                         testing::Values(NamedKeys{"CtrlPrtSc", kitty::kCtrlPrtSc},
                                         NamedKeys{"CtrlPStandsForCtrlPrtSc", kitty::kCtrlP}),
                         CaseName());

}  // namespace
}  // namespace e2e
