// Started the ways users start it: without standard input, with a pipe that stays silent,
// on a terminal that stops reading, in a process group whose stop the kernel discards.
#include <termios.h>

#include <csignal>
#include <chrono>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

// `<&-`: no descriptor of the program may take the place of standard input; it reads as
// an empty input, so the title is shown and the program ends as at the end of its input.
TEST(HostileSetups, ClosedStandardInputShowsTheTitleAndEndsNormally) {
  Terminal t;
  StartNumino(t, {}, {.close_stdin = true});
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(kPressAnyKey)) << t.Dump();
  EXPECT_FALSE(t.Contains(kMainMenuHeading)) << t.Dump();
}

// `(sleep 4; printf ...) | numino`: the screen is drawn before the program waits for the
// pipe's first byte, not when it comes.
TEST(HostileSetups, SilentPipeForInputStillShowsTheTitleAtOnce) {
  Terminal t;
  StartNumino(t, {}, {.stdin_bytes = "", .keep_stdin_open = true});
  ASSERT_TRUE(AtTitle(t));
  t.WriteStdin(" n\r" + std::string(key::F6));
  t.CloseStdin();
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(kFarewellFirstLine)) << t.Dump();
}

// Waits, reading nothing, until the program is held inside write() by the terminal.
testing::AssertionResult HeldInWrite(Terminal& t) {
  const auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (std::chrono::steady_clock::now() < until) {
    if (t.ChildIsWriting()) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return testing::AssertionFailure() << "the program never waited on the terminal";
}

class StalledTerminal : public testing::TestWithParam<int> {};

// A terminal that stops reading (a stalled link) while the program draws: a terminating
// signal still ends it at once, with the modes given back even though the terminal took
// none of the restoring text.
TEST_P(StalledTerminal, TerminatingSignalStillEndsTheProgram) {
  Terminal t;
  // Under TERM=tmux the border is drawn with spaces: a large terminal takes far more
  // than the pty holds, so the program blocks on it.
  StartNumino(t, {{"TERM", "tmux-256color"}});
  ASSERT_TRUE(AtTitle(t));
  t.Resize(300, 1000);
  ASSERT_TRUE(HeldInWrite(t));
  t.Signal(GetParam());
  // A hang goes past any bound; the program needs well under a second.
  EXPECT_EQ(t.WaitForExitUnread(std::chrono::seconds(5)), ExitStatus::Signal(GetParam()));
  t.WaitForExit();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

// The terminal reads again soon after the signal: the text that gives it back (the cursor
// shown, the synchronized update ended) reaches it, after what it held.
TEST_P(StalledTerminal, ATerminalThatReadsAgainSoonGetsItsCursorBack) {
  Terminal t;
  StartNumino(t, {{"TERM", "tmux-256color"}});
  ASSERT_TRUE(AtTitle(t));
  t.Resize(300, 1000);
  ASSERT_TRUE(HeldInWrite(t));
  t.Signal(GetParam());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Signal(GetParam())) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_NE(t.DecMode(2026), true) << "a synchronized update is left open";
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& test) {
                           return std::string(test.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

// The program leads its own session (as a tmux pane's own command does), so its process
// group is orphaned and the kernel discards a stop: the terminal, given back for the
// stop, must be taken again, or keys would echo in cooked mode and wait for a line end.
TEST(HostileSetups, StopTheKernelDiscardsLeavesTheTerminalRawAndTheKeysWorking) {
  Terminal t;
  StartNuminoAtNoon(t);
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
  const std::size_t before = t.RawOutput().size();
  t.SignalForeground(SIGTSTP);
  // The give-back for a stop starts by cancelling any half-sent sequence.
  ASSERT_TRUE(t.WaitFor([&] { return t.RawOutput().find('\x18', before) != std::string::npos; },
                        "the terminal given back for the stop"));
  ASSERT_TRUE(t.WaitFor([&] { return IsRaw(t.Termios()); }, "raw mode again"));
  ASSERT_TRUE(AtIdleMenu(t));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A terminal that cannot place the cursor (TERM=dumb: an editor's shell buffer, a serial
// console) gets the plain stream, as a file does: not one escape sequence, the keys
// still read from it.
TEST(HostileSetups, DumbTerminalGetsThePlainStream) {
  Terminal t;
  StartNuminoAtNoon(t, {{"TERM", "dumb"}});
  ASSERT_TRUE(t.WaitForText(kPressAnyKey)) << t.Dump();
  t.Send(" ");
  ASSERT_TRUE(t.WaitForText(kPrinterQuestion)) << t.Dump();
  t.Send("n\r");
  ASSERT_TRUE(t.WaitForText(kInstruction)) << t.Dump();
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitForText(kLottoNoon)) << t.Dump();
  t.Send(key::F6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(kFarewellFirstLine)) << t.Dump();
  EXPECT_EQ(t.RawOutput().find('\x1b'), std::string::npos) << Escaped(t.RawOutput());
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

// A printer timeout that is no positive number of seconds is named once the terminal is
// the shell's again, with the 30 seconds used instead.
class BadPrinterTimeout : public testing::TestWithParam<const char*> {};

TEST_P(BadPrinterTimeout, IsNamedOnStandardError) {
  Terminal t;
  StartNuminoAtNoon(t, {{"NUMINO_PRINTER_TIMEOUT", GetParam()}},
                    {.stdin_bytes = " n\r" + std::string(key::F6), .capture_stdout = true});
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(t.Contains(std::string("numino: NUMINO_PRINTER_TIMEOUT='") + GetParam() +
                         "' is not a number of seconds; using 30"))
      << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Values, BadPrinterTimeout,
                         testing::Values("abc", "1s", "-1", "nan", "inf"),
                         [](const testing::TestParamInfo<const char*>& value) {
                           std::string name;
                           for (const char c : std::string_view(value.param)) {
                             if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
                           }
                           return name + std::to_string(value.index);
                         });

}  // namespace
}  // namespace e2e
