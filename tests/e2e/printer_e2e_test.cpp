// The built program with a printer: the bytes a pseudo-terminal printer receives, and
// what the screen shows when the printer fails.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr const char* kDaily3Heading = "YOUR DAILY 3 PICK IS: ";

// A regular file, which is no printer, and beside it a FIFO without a reader and a
// folder, which are none either.
class TempFile {
 public:
  TempFile() {
    const int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
    mkfifo(FifoPath().c_str(), 0600);
    mkdir(FolderPath().c_str(), 0700);
  }
  ~TempFile() {
    unlink(path_.c_str());
    unlink(FifoPath().c_str());
    rmdir(FolderPath().c_str());
  }
  const std::string& Path() const { return path_; }
  std::string FifoPath() const { return path_ + "-fifo"; }
  std::string FolderPath() const { return path_ + "-folder"; }
  std::string Contents() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string path_ = "/tmp/numino-e2e-printer-XXXXXX";
};

// ---------------------------------------------------------------- printing on

TEST(Printing, ResultsAndTheFormFeedReachThePrinterExactly) {
  PrinterPty printer;
  Terminal t;
  StartNuminoAtNoon(t, {}, {.printer = &printer});
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  EXPECT_EQ(printer.Bytes(), "") << "printed before any result";

  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  const std::string lotto = PrintedBlock(kLottoNoon);
  ASSERT_TRUE(printer.WaitForBytes(lotto.size()));
  EXPECT_EQ(printer.Bytes(), lotto);
  // A terminal line as printer is raw: its own output processing would double the CR.
  EXPECT_FALSE(printer.Termios().c_oflag & OPOST);

  t.Send(key::F3);
  ASSERT_TRUE(WaitForTextInFrame(t, 20, 1, kDaily3Heading));
  const std::string daily3 = t.Row(20).substr(0, 26);
  ASSERT_TRUE(std::regex_match(daily3, std::regex("YOUR DAILY 3 PICK IS: \\d{3} "))) << daily3;

  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  const std::string expected = lotto + PrintedBlock(daily3) + kFormFeed;
  ASSERT_TRUE(printer.WaitForBytes(expected.size()));
  EXPECT_EQ(printer.Bytes(), expected);
}

// A terminal line used as printer (a second terminal window, say) is raw while the
// program prints and gets its own modes back at every end: its shell echoes again.
TEST(Printing, ThePrinterLineGetsItsModesBackAtEveryEnd) {
  struct End {
    const char* name;
    std::function<void(Terminal&)> take;
  };
  const End ends[] = {
      {"Farewell", [](Terminal& t) { t.Send(key::F6); }},
      {"EndOfInput", [](Terminal& t) { t.CloseStdin(); }},  // keys from a pipe
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    PrinterPty printer;
    const termios before = printer.Termios();
    ASSERT_TRUE(before.c_lflag & ECHO) << "the line starts cooked";
    Terminal t;
    const bool piped = std::string_view(end.name) == "EndOfInput";
    Options options{.printer = &printer};
    if (piped)
      options = {.stdin_bytes = " y\r" + std::string(key::F1),
                 .keep_stdin_open = true,
                 .printer = &printer};
    StartNuminoAtNoon(t, {}, options);
    if (!piped) {
      ASSERT_TRUE(ReachIdleMenu(t, "Y"));
      t.Send(key::F1);
    }
    ASSERT_TRUE(printer.WaitForBytes(PrintedBlock(kLottoNoon).size()));
    EXPECT_FALSE(printer.Termios().c_lflag & ECHO) << "raw while printing";
    end.take(t);
    ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
    EXPECT_TRUE(SameTermios(before, printer.Termios()));
  }
}

TEST(Printing, FarewellAloneSendsOnlyTheFormFeed) {
  PrinterPty printer;
  Terminal t;
  StartNuminoAtNoon(t, {}, {.printer = &printer});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  ASSERT_TRUE(printer.WaitForBytes(3));
  EXPECT_EQ(printer.Bytes(), kFormFeed);
  EXPECT_EQ(t.Row(3).substr(0, 55), kFarewellFirstLine);
}

TEST(Printing, KeysFromAPipePrintALottoResultAndTheFormFeed) {
  PrinterPty printer;
  Terminal t;
  const std::string keys = std::string(" y\r") + std::string(key::F1) + std::string(key::F6);
  StartNuminoAtNoon(t, {}, {.stdin_bytes = keys, .printer = &printer});
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  const std::string expected = PrintedBlock(kLottoNoon) + kFormFeed;
  ASSERT_TRUE(printer.WaitForBytes(expected.size()));
  EXPECT_EQ(printer.Bytes(), expected);
}

// ---------------------------------------------------------------- printer failures

struct FailureCase {
  const char* name;
  std::function<std::string(const TempFile&)> path;
  const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class PrinterFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PrinterFailure, ReportedBelowTheWholeResultThenAKeyEndsTheProgram) {
  TempFile file;
  Terminal t;
  StartNuminoAtNoon(t, {{"NUMINO_PRINTER", GetParam().path(file)}}, {});
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 22, 1, kHitAnyKey));

  EXPECT_TRUE(ShowsReportBelowNoonLotto(t, GetParam().message));
  EXPECT_TRUE(t.Running()) << "ended before a key was pressed";

  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(ShowsReportBelowNoonLotto(t, GetParam().message));
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
  EXPECT_EQ(file.Contents(), "") << "a regular file was written as a printer";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PrinterFailure,
    testing::Values(
        FailureCase{"Full", [](const TempFile&) { return std::string("/dev/full"); },
                    "Out of paper"},
        FailureCase{"MissingPath",
                    [](const TempFile&) { return std::string("/nonexistent/numino-e2e-printer"); },
                    "Device unavailable"},
        FailureCase{"RegularFile", [](const TempFile& f) { return f.Path(); },
                    "Device unavailable"},
        FailureCase{"FifoWithoutReader", [](const TempFile& f) { return f.FifoPath(); },
                    "Device unavailable"},
        FailureCase{"Folder", [](const TempFile& f) { return f.FolderPath(); },
                    "Device unavailable"},
        // Each open makes a new pseudo-terminal, which nobody reads.
        FailureCase{"PtyMultiplexer", [](const TempFile&) { return std::string("/dev/ptmx"); },
                    "Device unavailable"}),
    CaseName());

// A printer line whose reader has stopped: its buffer is full before the program
// starts, so the first byte printed finds no room, and the program gives up after
// the time NUMINO_PRINTER_TIMEOUT sets instead of waiting for ever.
TEST(PrinterFailure, ALineThatTakesNothingIsADeviceTimeout) {
  PrinterPty line;  // not given to the terminal: nobody reads it
  const int fill = open(line.Path().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fill, 0);
  // Raw first, as the program makes it: a cooked line keeps room back for its output
  // processing and frees it when the modes change.
  termios raw = line.Termios();
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(fill, TCSANOW, &raw), 0);
  const std::string chunk(256, 'x');
  for (;;) {
    while (write(fill, chunk.data(), chunk.size()) > 0) {
    }
    pollfd room{fill, POLLOUT, 0};
    if (poll(&room, 1, 100) == 0) break;
  }
  close(fill);

  Terminal t;
  StartNuminoAtNoon(t, {{"NUMINO_PRINTER", line.Path()}, {"NUMINO_PRINTER_TIMEOUT", "0.5"}}, {});
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 22, 1, kHitAnyKey));
  EXPECT_TRUE(ShowsReportBelowNoonLotto(t, "Device timeout"));
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
}

// ---------------------------------------------------------------- printing off

// Answer N, one result and the farewell: the end comes without a printer failure.
void RunWithoutPrinting(Terminal& t, const Env& env, const Options& options) {
  StartNuminoAtNoon(t, env, options);
  ASSERT_TRUE(ReachIdleMenu(t, "N"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_EQ(t.Row(3).substr(0, 55), kFarewellFirstLine);
}

TEST(PrintingOff, APrinterLineGetsNothing) {
  PrinterPty printer;
  Terminal t;
  RunWithoutPrinting(t, {}, {.printer = &printer});
  EXPECT_EQ(printer.Bytes(), "");
}

// A regular file would fail as soon as it was opened as the printer.
TEST(PrintingOff, ThePrinterIsNeverOpened) {
  TempFile file;
  Terminal t;
  RunWithoutPrinting(t, {{"NUMINO_PRINTER", file.Path()}}, {});
  EXPECT_FALSE(t.Contains("Device unavailable"));
  EXPECT_EQ(file.Contents(), "");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The printer is the program's own terminal, by any of its names (`NUMINO_PRINTER=$(tty)`,
// /dev/tty, /proc/self/fd/1): it is printed on without being set raw or restored on its
// own, so the screen keeps its raw modes while the program runs and the shell gets the
// terminal back exactly as it was found.
class OwnTerminalAsPrinter : public testing::TestWithParam<NamedKeys> {};

TEST_P(OwnTerminalAsPrinter, KeepsTheSessionsModesAndGivesThemBack) {
  Terminal t;
  // A mode of the user's that the screen's raw modes keep, and a printer line's would not.
  StartNuminoAtNoon(t, {{"NUMINO_PRINTER", GetParam().bytes}}, {.extra_input_modes = INLCR});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  ASSERT_TRUE(AtIdleMenu(t));
  const termios running = t.Termios();
  EXPECT_TRUE(IsRaw(running)) << "the screen's raw modes are kept while it runs";
  EXPECT_NE(running.c_iflag & INLCR, 0U) << "set raw again as a printer line";
  t.Send(key::F6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

INSTANTIATE_TEST_SUITE_P(Names, OwnTerminalAsPrinter,
                         testing::Values(NamedKeys{"DevTty", "/dev/tty"},
                                         NamedKeys{"StandardOutput", "/proc/self/fd/1"},
                                         NamedKeys{"StandardInput", "/proc/self/fd/0"}),
                         CaseName{});

}  // namespace
}  // namespace e2e
