// The built program printing through a print scheduler of the test's own: the job it
// makes, the bytes in it, the printer it chooses, and what the screen shows when the
// scheduler cannot print.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "private_spooler.hpp"
#include "spooler_relay.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr const char* kQueue = "office";

// The screen shows a result before the printer gets it, so a test that must know the
// printing is over waits until the program's own thread sleeps where it waits for keys
// (no printer wait is such a sleep: a spooler's waits have a time limit).
testing::AssertionResult WaitUntilWaitingForKeys(Terminal& t) {
  if (auto idle = AtIdleMenu(t); !idle) return idle;
  return AsleepWaitingForKeys(t);
}

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names the variable it declares
#define START_SPOOLER(spooler) \
  PrivateSpooler spooler;      \
  if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem()
// NOLINTEND(bugprone-macro-parentheses)

// F1, F3, F5 and F6, each key once the screen shows the result before it.
void PrintFourKeysAndQuit(Terminal& t) {
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F3);
  ASSERT_TRUE(t.WaitForText("YOUR DAILY 3 PICK IS: "));
  t.Send(key::F5);
  ASSERT_TRUE(t.WaitForText("YOUR DAILY 4 PICK IS: "));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
}

TEST(SpoolerPrinting, OneJobHoldsExactlyTheBytesAPrinterLineGets) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);

  PrinterPty line;
  {
    Terminal t;
    StartNuminoAtNoon(t, {}, {.printer = &line});
    PrintFourKeysAndQuit(t);
  }
  const std::string printed = line.Bytes();
  ASSERT_TRUE(printed.starts_with(PrintedBlock(kLottoNoon))) << Escaped(printed);
  ASSERT_TRUE(printed.ends_with(kFormFeed)) << Escaped(printed);

  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}));
  PrintFourKeysAndQuit(t);
  ASSERT_TRUE(spooler.WaitForJobs(kQueue, 1));
  const auto jobs = spooler.Jobs(kQueue);
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(Escaped(jobs[0]), Escaped(printed));
}

TEST(SpoolerPrinting, ATerminatingSignalFinishesTheJobWithWhatWasPrinted) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);
  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}));
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F3);
  ASSERT_TRUE(WaitForRowInFrame(t, 20, kDaily3Pattern));
  const std::string daily3 = t.Row(20).substr(0, 26);
  ASSERT_TRUE(WaitUntilWaitingForKeys(t));

  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Signal(SIGTERM));
  ASSERT_TRUE(spooler.WaitForJobs(kQueue, 1));
  const auto jobs = spooler.Jobs(kQueue);
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(Escaped(jobs[0]), Escaped(PrintedBlock(kLottoNoon) + PrintedBlock(daily3)));
}

// Keys from a pipe and the screen into a file: no terminal at all, and still the job is
// finished before the signal ends the program.
TEST(SpoolerPrinting, WithoutATerminalATerminatingSignalStillFinishesTheJob) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);
  Terminal t;
  const std::string keys = " y\r" + std::string(key::F1);
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}),
                    {.stdin_bytes = keys, .keep_stdin_open = true, .capture_stdout = true});
  for (int tries = 0; tries < 1000 && t.CapturedStdout().find(kLottoNoon) == std::string::npos;
       ++tries) {
    poll(nullptr, 0, 10);
  }
  ASSERT_NE(t.CapturedStdout().find(kLottoNoon), std::string::npos) << t.CapturedStdout();
  ASSERT_TRUE(AsleepWaitingForKeys(t));

  t.Signal(SIGTERM);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Signal(SIGTERM));
  ASSERT_TRUE(spooler.WaitForJobs(kQueue, 1));
  EXPECT_EQ(spooler.Jobs(kQueue), std::vector<std::string>{PrintedBlock(kLottoNoon)});
}

// The spooler gone after the last printed block: the job's end cannot be had. The
// screen keeps what it showed, standard error says so and the exit status is 1.
TEST(SpoolerPrinting, AJobThatCannotBeFinishedIsReportedWithStatusOne) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);
  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}),
                    {.stdin_bytes = " y\r" + std::string(key::F1), .keep_stdin_open = true});
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  poll(nullptr, 0, 500);  // the block's printing follows its drawing
  ASSERT_TRUE(AsleepWaitingForKeys(t));
  spooler.Stop();
  t.CloseStdin();
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(1)) << t.Dump();
  EXPECT_TRUE(t.Contains(kLottoNoon)) << t.Dump();
  EXPECT_TRUE(t.Contains("numino: the print job could not be finished: ")) << t.Dump();
}

// The scheduler restarted in the middle of the job: the next print fails ("Device I/O
// error"), and the job it kept, which never got its document, is cancelled rather than
// left waiting in the queue with nothing in it.
TEST(SpoolerPrinting, AJobCutOffByARestartedSchedulerIsNotLeftEmptyInTheQueue) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);
  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  ASSERT_TRUE(WaitUntilWaitingForKeys(t));
  ASSERT_EQ(spooler.UnfinishedJobs(kQueue).size(), 1U) << "the job under way";
  spooler.Restart();
  ASSERT_TRUE(spooler.Ready()) << spooler.Problem();
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitForText("Device I/O error in module NUMINO")) << t.Dump();
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  EXPECT_EQ(spooler.UnfinishedJobs(kQueue), std::vector<int>{}) << spooler.ErrorLog();
}

// A user who is not root, whose spooler wants a password to print or even to name the
// default queue: nothing asks for it on the program's screen (it would wait there for
// ever, and take the keys); the first printed result ends in "Permission denied".
// A sanitizer's options for a program run as another user: its report files' folder may
// be out of that user's reach (a clone in root's home), so reports go to standard error,
// the terminal, where the test sees them.
Env SanitizerReportsOnTheTerminal() {
  Env env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* options = std::getenv(name);
    if (options == nullptr) continue;
    std::string kept;
    std::string_view rest = options;
    while (!rest.empty()) {
      const std::string_view option = rest.substr(0, rest.find(':'));
      rest.remove_prefix(std::min(rest.size(), option.size() + 1));
      if (!option.starts_with("log_path=")) kept += std::string(option) + ":";
    }
    env[name] = kept + "log_path=stderr";
  }
  return env;
}

TEST(SpoolerPrinting, APasswordWantedIsPermissionDeniedAndNeverAsked) {
  // Over its network port: on its socket the scheduler knows the user from the socket.
  PrivateSpooler spooler(/*on_a_port=*/true, /*wants_password=*/true);
  if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem();
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
  spooler.AddQueue(kQueue);
  spooler.Run(std::string("lpadmin -d ") + kQueue);
  const NamedKeys printers[] = {{"the default queue", ""}, {"a named queue", kQueue}};
  for (const NamedKeys& printer : printers) {
    SCOPED_TRACE(printer.name);
    Terminal t;
    Env env = SanitizerReportsOnTheTerminal();
    env.insert({{"NUMINO_PRINTER", printer.bytes},
                {"CUPS_SERVER", "127.0.0.1:" + std::to_string(spooler.Port())}});
    t.Start({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kNuminoBinary},
            spooler.ClientEnv(env));
    ASSERT_TRUE(ReachIdleMenu(t, "y"));
    t.Send(key::F1);
    ASSERT_TRUE(WaitForTextInFrame(t, 22, 1, kHitAnyKey));
    EXPECT_TRUE(RowMatches(t, 17, kLottoPattern)) << t.Dump();
    EXPECT_TRUE(RowMatches(
        t, 20, "Permission denied in module NUMINO   at address [0-9A-F]{4}:[0-9A-F]{4}"))
        << t.Dump();
    EXPECT_FALSE(t.Contains("assword")) << t.Dump();
    EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  }
  EXPECT_TRUE(spooler.Jobs(kQueue).empty());
}

// ---------------------------------------------------------------- which printer

// A printer's address instead of a queue's name: the job goes straight to it.
TEST(SpoolerPrinting, AnIppAddressIsPrintedOnLikeAQueue) {
  PrivateSpooler spooler(/*on_a_port=*/true);
  if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem();
  spooler.AddQueue(kQueue);
  const std::string address =
      "ipp://127.0.0.1:" + std::to_string(spooler.Port()) + "/printers/" + kQueue;
  Terminal t;
  // No scheduler where the client library would look by itself: only the address leads there.
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", address},
                                          {"CUPS_SERVER", "/nonexistent/cups.sock"}}));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  ASSERT_TRUE(spooler.WaitForJobs(kQueue, 1));
  EXPECT_EQ(spooler.Jobs(kQueue), std::vector<std::string>{PrintedBlock(kLottoNoon) + kFormFeed});
}

// Each line reaches the spooler when it ends, not when the page or the job does: seen at
// the scheduler's door while the program still runs, after each of two results.
TEST(SpoolerPrinting, EachLineReachesTheSpoolerWhileTheProgramRuns) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);
  SpoolerRelay relay(spooler.Socket());
  Terminal t;
  StartNuminoAtNoon(
      t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}, {"CUPS_SERVER", relay.Socket()}}));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  const struct {
    std::string_view key;
    std::string_view heading;
  } results[] = {{key::F1, "YOUR LOTTO 47 PICKS ARE: "}, {key::F3, "YOUR DAILY 3 PICK IS: "}};
  for (const auto& result : results) {
    t.Send(result.key);
    ASSERT_TRUE(t.WaitForText(result.heading));
    ASSERT_TRUE(WaitUntilWaitingForKeys(t));
    std::string line;
    for (int row = 1; row <= t.Rows(); ++row) {
      if (t.Row(row).starts_with(result.heading)) line = t.Row(row);
    }
    line.erase(line.find_last_not_of(' ') + 2);  // the blank after the last number stays
    // Looked at every few milliseconds: the screen shows nothing of what the spooler got.
    const auto at_the_spooler = [&] {
      return relay.Sent().find(line + "\r\n") != std::string::npos;
    };
    for (int tries = 0; tries < 1000 && !at_the_spooler(); ++tries) poll(nullptr, 0, 10);
    EXPECT_TRUE(at_the_spooler()) << Escaped(line) << " not in " << Escaped(relay.Sent());
    ASSERT_TRUE(t.Running());
  }
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  ASSERT_TRUE(spooler.WaitForJobs(kQueue, 1));
  EXPECT_TRUE(spooler.Jobs(kQueue)[0].starts_with(PrintedBlock(kLottoNoon)));
}

struct ChoiceCase {
  const char* name;
  Env env;
  const char* default_queue;  // nullptr: none set
  const char* chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class PrinterChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PrinterChoice, TheFormFeedGoesToTheQueueNamedFirst) {
  START_SPOOLER(spooler);
  for (const char* queue : {"named", "lpdest", "printer", "usual"}) spooler.AddQueue(queue);
  if (GetParam().default_queue != nullptr)
    spooler.Run(std::string("lpadmin -d ") + GetParam().default_queue);

  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv(GetParam().env));
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  ASSERT_TRUE(spooler.WaitForJobs(GetParam().chosen, 1));
  EXPECT_EQ(spooler.Jobs(GetParam().chosen), std::vector<std::string>{kFormFeed});
  for (const char* queue : {"named", "lpdest", "printer", "usual"}) {
    if (queue != std::string(GetParam().chosen)) {
      EXPECT_TRUE(spooler.Jobs(queue).empty()) << queue;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    NameOrder, PrinterChoice,
    testing::Values(
        ChoiceCase{"NuminoPrinter",
                   {{"NUMINO_PRINTER", "named"}, {"LPDEST", "lpdest"}, {"PRINTER", "printer"}},
                   "usual",
                   "named"},
        ChoiceCase{"Lpdest",
                   {{"NUMINO_PRINTER", ""}, {"LPDEST", "lpdest"}, {"PRINTER", "printer"}},
                   "usual",
                   "lpdest"},
        ChoiceCase{
            "Printer", {{"NUMINO_PRINTER", kUnset}, {"PRINTER", "printer"}}, "usual", "printer"},
        ChoiceCase{"DefaultDestination", {{"NUMINO_PRINTER", ""}}, "usual", "usual"}),
    CaseName());

// ---------------------------------------------------------------- what cannot print

struct RefusalCase {
  const char* name;
  std::function<void(PrivateSpooler&)> prepare;
  const char* queue;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SpoolerRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(SpoolerRefusal, ReportedBelowTheWholeResultThenAKeyEndsTheProgram) {
  START_SPOOLER(spooler);
  spooler.AddQueue(kQueue);
  GetParam().prepare(spooler);

  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", GetParam().queue}}));
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 22, 1, kHitAnyKey));
  EXPECT_TRUE(ShowsReportBelowNoonLotto(t, GetParam().message));
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(spooler.Jobs(kQueue).empty());
}

void StopWith(PrivateSpooler& spooler, const std::vector<std::string>& reasons) {
  spooler.SetStateReasons(kQueue, reasons);
  spooler.Run(std::string("cupsdisable ") + kQueue);
}

INSTANTIATE_TEST_SUITE_P(
    Spooler, SpoolerRefusal,
    testing::Values(
        RefusalCase{"MediaEmpty", [](PrivateSpooler& s) { StopWith(s, {"media-empty-error"}); },
                    kQueue, "Out of paper"},
        RefusalCase{"MediaJam", [](PrivateSpooler& s) { StopWith(s, {"media-jam-error"}); }, kQueue,
                    "Device fault"},
        RefusalCase{"Stopped", [](PrivateSpooler& s) { StopWith(s, {"none"}); }, kQueue,
                    "Device timeout"},
        RefusalCase{"Rejecting",
                    [](PrivateSpooler& s) { s.Run(std::string("cupsreject ") + kQueue); }, kQueue,
                    "Device unavailable"},
        RefusalCase{"UnknownQueue", [](PrivateSpooler&) {}, "nosuchqueue", "Device unavailable"},
        RefusalCase{"NoScheduler", [](PrivateSpooler& s) { s.Stop(); }, kQueue,
                    "Device unavailable"}),
    CaseName());

}  // namespace
}  // namespace e2e
