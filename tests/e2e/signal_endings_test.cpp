// A terminating signal in every state the program can be in, a printer call to a
// stalled device or a stopped spooler among them: the program ends by the signal, soon
// (a hang would go past the printer timeout), with the terminal and the printer line
// given back and the print job finished with what was printed, or reported.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "private_spooler.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr const char* kQueue = "office";
// Long, so that an ending that waits for the printer shows as one.
constexpr const char* kPrinterTimeoutSeconds = "30";

// What a case needs besides the terminal: a printer line, a spooler.
struct Fixtures {
  PrinterPty line;
  std::unique_ptr<PrivateSpooler> spooler;
  int stalled_line = -1;    // the line held with its output suspended
  std::string shown_block;  // the block the screen showed before the signal, if any
  ~Fixtures() {
    if (spooler && spooler->Ready()) ::kill(spooler->SchedulerPid(), SIGCONT);
    if (stalled_line >= 0) ::close(stalled_line);
  }
};

// The main thread of the program sleeps in `where` (a wait channel of the kernel's).
testing::AssertionResult AsleepIn(const Terminal& t, std::string_view where) {
  const std::string wchan =
      "/proc/" + std::to_string(t.Pid()) + "/task/" + std::to_string(t.Pid()) + "/wchan";
  std::string seen;
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream file(wchan);
    std::getline(file, seen);
    if (seen.find(where) != std::string::npos) return testing::AssertionSuccess();
    poll(nullptr, 0, 10);
  }
  return testing::AssertionFailure() << "the program's thread sleeps in " << seen;
}

Env SpoolerEnv(const PrivateSpooler& spooler) {
  return spooler.ClientEnv(
      {{"NUMINO_PRINTER", kQueue}, {"NUMINO_PRINTER_TIMEOUT", kPrinterTimeoutSeconds}});
}

bool StartSpooler(Fixtures& f) {
  f.spooler = std::make_unique<PrivateSpooler>();
  if (!f.spooler->Ready()) return false;
  f.spooler->AddQueue(kQueue);
  return true;
}

struct NamedSignal {
  const char* name;
  int number;
};

struct State {
  const char* name;
  bool needs_spooler;
  // Starts the program and brings it to the state; fills in the fixtures' facts.
  std::function<void(Terminal&, Fixtures&)> reach;
  // After the end: what the printer got, the screen and standard error show.
  std::function<void(Terminal&, Fixtures&)> check;
};

void Nothing(Terminal&, Fixtures&) {}

void ReachTitle(Terminal& t, Fixtures&) {
  StartNuminoAtNoon(t);
  ASSERT_TRUE(AtTitle(t));
}

void ReachQuestion(Terminal& t, Fixtures&) {
  StartNuminoAtNoon(t);
  ASSERT_TRUE(ReachPrinterQuestion(t));
}

void ReachMenu(Terminal& t, Fixtures&) {
  StartNuminoAtNoon(t);
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
}

// Results keep the renderer busy: the signal comes in the middle of one.
void ReachMidResult(Terminal& t, Fixtures& f) {
  ReachMenu(t, f);
  for (int i = 0; i < 20; ++i)
    t.Send(std::string(key::F1) + std::string(key::F2) + std::string(key::F3));
}

// The printer line takes nothing (its output suspended, as a printer that holds it off):
// the first result's first byte waits for it.
void ReachStalledDevice(Terminal& t, Fixtures& f) {
  f.stalled_line = ::open(f.line.Path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(f.stalled_line, 0);
  StartNuminoAtNoon(
      t, {{"NUMINO_PRINTER", f.line.Path()}, {"NUMINO_PRINTER_TIMEOUT", kPrinterTimeoutSeconds}});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  ASSERT_EQ(::tcflow(f.stalled_line, TCOOFF), 0);
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  ASSERT_TRUE(AsleepIn(t, "poll"));
}

void CheckStalledDevice(Terminal&, Fixtures& f) {
  ::tcflow(f.stalled_line, TCOON);
  EXPECT_EQ(f.line.Bytes(), "") << "nothing was printed";
}

// The spooler stopped before the first result: the job's creation waits for it.
void ReachStoppedSpoolerAtOpen(Terminal& t, Fixtures& f) {
  StartNuminoAtNoon(t, SpoolerEnv(*f.spooler));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  ASSERT_EQ(::kill(f.spooler->SchedulerPid(), SIGSTOP), 0);
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon))
      << "the block is drawn before the printer is waited for";
  ASSERT_TRUE(AsleepIn(t, "poll"));
}

void CheckNoJob(Terminal& t, Fixtures& f) {
  ::kill(f.spooler->SchedulerPid(), SIGCONT);
  EXPECT_FALSE(f.spooler->WaitForJobs(kQueue, 1, std::chrono::milliseconds(500)))
      << "a job of nothing";
  EXPECT_FALSE(t.Contains("the print job could not be finished")) << t.Dump();
}

// One block printed, the program waits for keys: the job is finished with it.
void ReachPrintedBlock(Terminal& t, Fixtures& f) {
  StartNuminoAtNoon(t, SpoolerEnv(*f.spooler));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  ASSERT_TRUE(AtIdleMenu(t));
  ASSERT_TRUE(AsleepWaitingForKeys(t));
  f.shown_block = kLottoNoon;
}

void CheckJobHoldsTheBlock(Terminal& t, Fixtures& f) {
  ASSERT_TRUE(f.spooler->WaitForJobs(kQueue, 1));
  EXPECT_EQ(f.spooler->Jobs(kQueue), std::vector<std::string>{PrintedBlock(f.shown_block)});
  EXPECT_FALSE(t.Contains("the print job could not be finished")) << t.Dump();
}

// The same with the keys from a pipe (and the screen still the terminal).
void ReachPrintedBlockFromAPipe(Terminal& t, Fixtures& f) {
  StartNuminoAtNoon(t, SpoolerEnv(*f.spooler),
                    {.stdin_bytes = " y\r" + std::string(key::F1), .keep_stdin_open = true});
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  // The printing of the block, which follows its drawing, sleeps in poll() too while it
  // waits for the spooler's answers: give it time to be over.
  poll(nullptr, 0, 500);
  ASSERT_TRUE(AsleepIn(t, "poll"));
  f.shown_block = kLottoNoon;
}

// One block printed, then the spooler stopped: the job's end cannot be had, and says so.
void ReachStoppedSpoolerMidJob(Terminal& t, Fixtures& f) {
  ReachPrintedBlock(t, f);
  ASSERT_EQ(::kill(f.spooler->SchedulerPid(), SIGSTOP), 0);
}

void CheckJobReported(Terminal& t, Fixtures&) {
  EXPECT_TRUE(t.WaitForText("numino: the print job could not be finished: ")) << t.Dump();
}

// Results printed one after another to a spooler that answers: the signal comes while
// the printing goes on, and the job is finished with what had gone out.
void ReachMidPrinting(Terminal& t, Fixtures& f) {
  StartNuminoAtNoon(t, SpoolerEnv(*f.spooler));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  for (int i = 0; i < 20; ++i)
    t.Send(std::string(key::F1) + std::string(key::F2) + std::string(key::F3));
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
}

// The signal may come before the first byte (then no job: one with nothing in it is
// cancelled) or in the middle of a line, which is finished first: the job holds whole
// lines, beginning with the first result's.
void CheckJobOfWholeLines(Terminal& t, Fixtures& f) {
  EXPECT_FALSE(t.Contains("the print job could not be finished")) << t.Dump();
  if (!f.spooler->WaitForJobs(kQueue, 1, std::chrono::seconds(2))) return;
  const std::vector<std::string> jobs = f.spooler->Jobs(kQueue);
  ASSERT_EQ(jobs.size(), 1U);
  const std::string lotto = PrintedBlock(kLottoNoon);
  EXPECT_TRUE(jobs[0].starts_with(lotto) || lotto.starts_with(jobs[0])) << Escaped(jobs[0]);
  EXPECT_TRUE(jobs[0].ends_with("\r\n")) << Escaped(jobs[0]);
}

// The printer is the program's own terminal, as `NUMINO_PRINTER=$(tty)` makes it: one
// block printed there, the program waits for keys. Its modes are the session's alone.
void ReachOwnTerminalPrinted(Terminal& t, Fixtures&) {
  StartNuminoAtNoon(t, {{"NUMINO_PRINTER", "/proc/self/fd/1"}});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  ASSERT_TRUE(AtIdleMenu(t));
  ASSERT_TRUE(AsleepWaitingForKeys(t));
}

// One block printed, the spooler stopped, then F6: the program waits for the job's end,
// which the spooler does not give.
void ReachStoppedSpoolerAfterFarewell(Terminal& t, Fixtures& f) {
  ReachStoppedSpoolerMidJob(t, f);
  ASSERT_TRUE(QuitToFarewell(t));
  ASSERT_TRUE(AsleepIn(t, "poll"));
}

void PrintTo(const State& state, std::ostream* out) { *out << state.name; }
void PrintTo(const NamedSignal& sig, std::ostream* out) { *out << sig.name; }

const State kStates[] = {
    {"Title", false, ReachTitle, Nothing},
    {"Question", false, ReachQuestion, Nothing},
    {"Menu", false, ReachMenu, Nothing},
    {"MidResult", false, ReachMidResult, Nothing},
    {"StalledDevice", false, ReachStalledDevice, CheckStalledDevice},
    {"StoppedSpoolerAtOpen", true, ReachStoppedSpoolerAtOpen, CheckNoJob},
    {"PrintedBlock", true, ReachPrintedBlock, CheckJobHoldsTheBlock},
    {"PrintedBlockKeysFromAPipe", true, ReachPrintedBlockFromAPipe, CheckJobHoldsTheBlock},
    {"StoppedSpoolerMidJob", true, ReachStoppedSpoolerMidJob, CheckJobReported},
    {"MidPrinting", true, ReachMidPrinting, CheckJobOfWholeLines},
    {"OwnTerminalPrinted", false, ReachOwnTerminalPrinted, Nothing},
    {"StoppedSpoolerAfterFarewell", true, ReachStoppedSpoolerAfterFarewell, CheckJobReported},
};

// The other signals whose default action ends the process, in the states that differ
// for them: the terminal, a stalled printer line, a spooler job, the own terminal.
const State kSomeStates[] = {
    kStates[0], kStates[3], kStates[4], kStates[6], kStates[10],
};

const NamedSignal kSignals[] = {
    {"Sigterm", SIGTERM}, {"Sighup", SIGHUP}, {"Sigint", SIGINT}, {"Sigquit", SIGQUIT}};

// Each ends the program as SIGTERM does; SIGTRAP and SIGSYS (fault signals too) and SIGSEGV
// as another process sends them; SIGUSR1 and SIGUSR2 outside the Linux console.
const NamedSignal kOtherSignals[] = {
    {"Sigalrm", SIGALRM}, {"Sigxcpu", SIGXCPU},     {"Sigxfsz", SIGXFSZ},
    {"Sigprof", SIGPROF}, {"Sigvtalrm", SIGVTALRM}, {"Sigpwr", SIGPWR},
    {"Sigio", SIGIO},     {"Sigstkflt", SIGSTKFLT}, {"Sigusr1", SIGUSR1},
    {"Sigusr2", SIGUSR2}, {"Sigrtmin", SIGRTMIN},   {"Sigrtmax", SIGRTMAX},
// ThreadSanitizer's runtime takes the fault signals first and hands them on when it sees
// fit: a sent SIGTRAP was seen to wait there for seconds. The other builds try them.
#if !defined(__SANITIZE_THREAD__)
    {"Sigtrap", SIGTRAP}, {"Sigsys", SIGSYS},       {"Sigsegv", SIGSEGV},
#endif
};

// How long an ending may take before it counts as a hang: well within the printer
// timeout, and more than the job's end may wait for a spooler at a signal (2 s).
constexpr auto kNoHang = std::chrono::seconds(4);

class SignalEnding : public testing::TestWithParam<std::tuple<State, NamedSignal>> {
 protected:
  void SetUp() override {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
};

TEST_P(SignalEnding, EndsByTheSignalSoonWithEverythingGivenBack) {
  const auto& [state, sig] = GetParam();
  Fixtures f;
  if (state.needs_spooler && !StartSpooler(f)) GTEST_SKIP() << f.spooler->Problem();
  const termios line_before = f.line.Termios();
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(state.reach(t, f));

  const auto sent = std::chrono::steady_clock::now();
  t.Signal(sig.number);
  const std::optional<ExitStatus> status = t.WaitForExit(kNoHang);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - sent);
  RecordProperty("ms_to_end", static_cast<int>(took.count()));
  std::printf("[ measured ] %s %s: ended %lld ms after the signal\n", state.name, sig.name,
              static_cast<long long>(took.count()));
  ASSERT_EQ(status, ExitStatus::Signal(sig.number)) << t.Dump();

  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
  EXPECT_TRUE(t.CursorVisible()) << t.Dump();
  EXPECT_NE(t.DecMode(2026), true) << "a synchronized update is left open";
  EXPECT_TRUE(SameTermios(line_before, f.line.Termios()))
      << "the printer line is left in other modes";
  state.check(t, f);
}

std::string SignalEndingName(const testing::TestParamInfo<std::tuple<State, NamedSignal>>& info) {
  const auto& [state, sig] = info.param;
  return std::string(state.name) + sig.name;
}

INSTANTIATE_TEST_SUITE_P(EveryState, SignalEnding,
                         testing::Combine(testing::ValuesIn(kStates), testing::ValuesIn(kSignals)),
                         SignalEndingName);
INSTANTIATE_TEST_SUITE_P(EveryOtherSignal, SignalEnding,
                         testing::Combine(testing::ValuesIn(kSomeStates),
                                          testing::ValuesIn(kOtherSignals)),
                         SignalEndingName);

// Signals that come before the program has set anything up (pending at its start, as in
// the moment between taking the terminal and being ready for them) still end it with the
// terminal given back.
class PendingAtStart : public testing::TestWithParam<NamedSignal> {};

TEST_P(PendingAtStart, EndsByItWithTheTerminalGivenBack) {
  Terminal t;
  StartNuminoAtNoon(t, {}, {.pending_signals = {GetParam().number}});
  ASSERT_EQ(t.WaitForExit(kNoHang), ExitStatus::Signal(GetParam().number)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
  EXPECT_TRUE(t.CursorVisible()) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(Some, PendingAtStart,
                         testing::Values(NamedSignal{"Sigterm", SIGTERM},
                                         NamedSignal{"Sighup", SIGHUP},
                                         NamedSignal{"Sigalrm", SIGALRM}),
                         CaseName{});

// Started with signals ignored (nohup; a non-interactive shell's background job ignores
// SIGINT and SIGQUIT): they stay ignored, and the program goes on to its normal end.
class IgnoredAtStart : public testing::TestWithParam<NamedSignal> {};

TEST_P(IgnoredAtStart, StayIgnored) {
  Terminal t;
  StartNuminoAtNoon(t, {}, {.ignored_signals = {GetParam().number}});
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
  t.Signal(GetParam().number);
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon)) << "it goes on after the signal";
  ASSERT_TRUE(AtIdleMenu(t));
  t.Send(key::F6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

INSTANTIATE_TEST_SUITE_P(Some, IgnoredAtStart,
                         testing::Values(NamedSignal{"Sigint", SIGINT},
                                         NamedSignal{"Sigquit", SIGQUIT},
                                         NamedSignal{"Sighup", SIGHUP},
                                         NamedSignal{"Sigalrm", SIGALRM}),
                         CaseName{});

}  // namespace
}  // namespace e2e
