// A program started with a terminating signal ignored (nohup ignores SIGHUP, a
// non-interactive shell's background job SIGINT and SIGQUIT) was asked to survive it:
// the signal changes nothing, and the program goes on to its usual end.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

struct IgnoredSignal {
  const char* name;
  int number;
};
void PrintTo(const IgnoredSignal& sig, std::ostream* out) { *out << sig.name; }

const IgnoredSignal kIgnoredSignals[] = {
    {"Sighup", SIGHUP}, {"Sigint", SIGINT}, {"Sigquit", SIGQUIT}, {"Sigterm", SIGTERM}};

class InheritedIgnore : public testing::TestWithParam<IgnoredSignal> {};

// The signal comes at the idle menu and again while a result is drawn; the program
// still answers F1 and ends through the farewell with status 0.
TEST_P(InheritedIgnore, StaysIgnoredThroughTheRun) {
  const IgnoredSignal& sig = GetParam();
  Terminal t;
  StartNuminoAtNoon(t, {}, {.ignored_signals = {sig.number}});
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
  t.Signal(sig.number);
  t.Send(key::F1);
  t.Signal(sig.number);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  ASSERT_TRUE(AtIdleMenu(t));
  ASSERT_TRUE(QuitToFarewell(t));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

INSTANTIATE_TEST_SUITE_P(EachTerminatingSignal, InheritedIgnore, testing::ValuesIn(kIgnoredSignals),
                         CaseName());

}  // namespace
}  // namespace e2e
