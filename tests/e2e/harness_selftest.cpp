// The harness itself, proven against small shell children.
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scoped_environment.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

using testing::HasSubstr;

// Runs short /bin/sh scripts inside a Terminal and checks what the harness reports: cells, cursor,
// modes, exit status, termios, input, redirections, environment and printer bytes. The child runs
// concurrently, so a test first waits for text or for the exit and only then reads state. Scripts
// that must take a signal, a key or a resize print "ready" after their own setup, so the test
// cannot act too early. Sh hands the script over as a single argument, which leaves all quoting
// and expansion to the shell.
std::vector<std::string> Sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(HarnessScreen, ShowsTextColoursAttributesAndCursorWherePrinted) {
  Terminal t;
  // The raw string leaves the backslashes for the shell's printf to expand. Rows and columns count
  // from 1; SGR 33 and 44 give palette colours 3 and 4, and the bright 97 gives 8 + 7 = 15.
  t.Start(Sh(R"(printf '\033[5;10H\033[33;44mHI\033[1;5;97mX\033[0m')"));
  ASSERT_TRUE(t.WaitForText(5, 10, "HIX"));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0));

  // 9 blanks + 3 letters + 68 blanks = 80: Row returns the full width, closing blanks included.
  EXPECT_EQ(t.Row(5), std::string(9, ' ') + "HIX" + std::string(68, ' '));
  EXPECT_EQ(t.Cell(5, 10), (Cell{.ch = U'H', .fg = 3, .bg = 4}));
  EXPECT_EQ(t.Cell(5, 11), (Cell{.ch = U'I', .fg = 3, .bg = 4}));
  EXPECT_EQ(t.Cell(5, 12), (Cell{.ch = U'X', .fg = 15, .bg = 4, .bold = true, .blink = true}));
  EXPECT_EQ(t.Cell(5, 9), Cell{});
  EXPECT_EQ(t.Cell(5, 13), Cell{});
  EXPECT_EQ(t.CursorRow(), 5);
  EXPECT_EQ(t.CursorCol(), 13);
  EXPECT_TRUE(t.CursorVisible());
}

TEST(HarnessScreen, DecodesUtf8AndTrueColour) {
  Terminal t;
  // Octal 342 226 222 is the UTF-8 form of ▒ and 303 251 that of é; 170;85;0 is 0xAA5500.
  t.Start(Sh(R"(printf '\033[38;2;170;85;0m\342\226\222\303\251')"));
  ASSERT_TRUE(t.WaitForText(1, 1, "▒é"));
  EXPECT_EQ(t.Cell(1, 1), (Cell{.ch = U'▒', .fg = kRgbColour, .fg_rgb = 0xAA5500}));
  EXPECT_EQ(t.Cell(1, 2).ch, U'é');
  EXPECT_EQ(t.CursorCol(), 3);
}

TEST(HarnessScreen, TracksCursorShapeVisibilityTitleAndModes) {
  Terminal t;
  // One sequence sets modes 1 and 2026 together, then 2026 alone is reset. "end" comes last, so
  // once it shows, everything before it has been processed.
  t.Start(Sh(R"(printf '\033[?25l\033[4 q\033]0;hello\007\033[?1;2026h\033[?2026lend')"));
  ASSERT_TRUE(t.WaitForText("end"));
  EXPECT_FALSE(t.CursorVisible());
  EXPECT_EQ(t.CursorShape(), 2);  // underline
  EXPECT_FALSE(t.CursorBlink());
  EXPECT_EQ(t.Title(), "hello");
  EXPECT_EQ(t.DecMode(25), false);
  EXPECT_EQ(t.DecMode(1), true);
  EXPECT_EQ(t.DecMode(2026), false);
  // A mode the child never touched is nullopt, distinct from one that was reset (false).
  EXPECT_EQ(t.DecMode(1049), std::nullopt);
  EXPECT_FALSE(t.AltScreen());
}

TEST(HarnessScreen, FailedWaitShowsTheScreen) {
  Terminal t;
  t.Start(Sh("printf 'first line'"));
  // The child ends without showing the text: the wait gives up at once.
  testing::AssertionResult waited = t.WaitForText("absent");
  ASSERT_FALSE(waited);
  EXPECT_THAT(waited.message(), HasSubstr("the child ended"));
  EXPECT_THAT(waited.message(), HasSubstr("  1 |first line "));
  EXPECT_THAT(waited.message(), HasSubstr(" 25 |"));
}

// The name becomes part of the test's name, so it must be unique and made of characters GoogleTest
// accepts there.
struct ExitCase {
  const char* name;
  const char* script;
  ExitStatus expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the script when a case fails.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.script; }

class HarnessExit : public testing::TestWithParam<ExitCase> {};

TEST_P(HarnessExit, ReportsHowTheChildEnded) {
  Terminal t;
  t.Start(Sh(GetParam().script));
  EXPECT_EQ(t.WaitForExit(), GetParam().expected) << t.Dump();
  EXPECT_FALSE(t.Running());
}

// `$$` is the shell's own pid, so that script ends itself by a signal; 127 is the shell's status
// for a command it cannot find.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HarnessExit,
    testing::Values(ExitCase{"Success", "exit 0", ExitStatus::Code(0)},
                    ExitCase{"StatusAfterOutput", "printf x; exit 3", ExitStatus::Code(3)},
                    ExitCase{"Signal", "kill -TERM $$", ExitStatus::Signal(SIGTERM)},
                    ExitCase{"CommandNotFound", "exec /nonexistent/program",
                             ExitStatus::Code(127)}),
    [](const testing::TestParamInfo<ExitCase>& test) { return std::string(test.param.name); });

TEST(HarnessExit, SignalReachesTheChildAndDestructorReapsAStuckOne) {
  Terminal t;
  // exec puts sleep in the shell's place under the same pid, so the signal hits sleep directly.
  t.Start(Sh("printf ready; exec sleep 30"));
  ASSERT_TRUE(t.WaitForText("ready"));
  // A zero timeout only polls: nullopt means the child is still running.
  EXPECT_EQ(t.WaitForExit(Timeout{0}), std::nullopt);
  t.Signal(SIGINT);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Signal(SIGINT));

  pid_t stuck = 0;
  {
    Terminal other;
    other.Start(Sh("printf ready; exec sleep 30"));
    ASSERT_TRUE(other.WaitForText("ready"));
    stuck = other.Pid();
  }
  // Signal 0 only tests that the pid exists. A zombie still counts as existing, so failure here
  // shows the child was reaped, not just killed.
  EXPECT_NE(kill(stuck, 0), 0) << "the child outlived its Terminal";
}

TEST(HarnessTermios, SeesTheModesTheChildLeavesBehind) {
  Terminal calm;
  calm.Start(Sh("printf hello"));
  ASSERT_EQ(calm.WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(SameTermios(calm.TermiosAtStart(), calm.Termios()));
  EXPECT_TRUE(calm.TermiosAtStart().c_lflag & ICANON);

  Terminal careless;
  careless.Start(Sh("stty raw -echo"));
  ASSERT_EQ(careless.WaitForExit(), ExitStatus::Code(0));
  testing::AssertionResult same = SameTermios(careless.TermiosAtStart(), careless.Termios());
  EXPECT_FALSE(same);
  EXPECT_THAT(same.message(), HasSubstr("c_lflag"));
  EXPECT_FALSE(careless.Termios().c_lflag & (ICANON | ECHO));
}

TEST(HarnessInput, KeysArriveAsTheTerminalSendsThem) {
  Terminal t;
  // Raw mode comes before "ready", or the keys would be echoed and held back for a line end. od
  // stops after 9 bytes: seven for Shift+F5 and the first two of F1.
  t.Start(Sh("stty raw -echo; printf ready; od -An -tx1 -N 9"));
  ASSERT_TRUE(t.WaitForText("ready"));
  t.Send(key::F(5, key::kShift));
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitForText(" 1b 5b 31 35 3b 32 7e 1b 4f"));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0));
}

TEST(HarnessInput, AnswersTheChildsQueries) {
  Terminal t;
  // A cursor-position query; the reply comes back as the child's input.
  t.Start(Sh(R"(stty raw -echo; printf '\033[3;7H\033[6n'; od -An -c -N 6)"));
  // The six bytes of the reply, ESC [ 3 ; 7 R, match od's -N 6; od -c writes ESC as 033.
  ASSERT_TRUE(t.WaitForText(" 033   [   3   ;   7   R"));
}

TEST(HarnessInput, ResizeChangesTheScreenAndTellsTheChild) {
  Terminal t;
  // A shell delays a trap until its foreground command ends, but a signal interrupts `wait` at
  // once; hence sleep runs in the background and the trap kills it.
  t.Start(Sh("trap 'stty size; kill $!; exit 0' WINCH; sleep 30 & printf ready; wait"));
  ASSERT_TRUE(t.WaitForText("ready"));
  t.Resize(30, 100);
  ASSERT_TRUE(t.WaitForText("30 100"));
  EXPECT_EQ(t.Rows(), 30);
  EXPECT_EQ(t.Row(30), std::string(100, ' '));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0));
}

TEST(HarnessRedirection, StandardInputFromBytesOrAFile) {
  Terminal from_bytes;
  from_bytes.Start(Sh("[ -t 0 ] || printf 'pipe:'; cat"), {}, {.stdin_bytes = "abc"});
  ASSERT_TRUE(from_bytes.WaitForText(1, 1, "pipe:abc"));
  EXPECT_EQ(from_bytes.WaitForExit(), ExitStatus::Code(0));

  // A writable array, because mkstemp replaces the X's in place.
  char path[] = "/tmp/e2e-stdin-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "xyz", 3), 3);
  close(fd);
  Terminal from_file;
  from_file.Start(Sh("[ -t 0 ] || printf 'file:'; cat"), {}, {.stdin_file = path});
  ASSERT_TRUE(from_file.WaitForText(1, 1, "file:xyz"));
  EXPECT_EQ(from_file.WaitForExit(), ExitStatus::Code(0));
  unlink(path);
}

TEST(HarnessRedirection, StandardInputKeptOpenUntilClosed) {
  Terminal t;
  // read takes only the first line and cat copies the rest. "eof" can appear only after cat sees
  // the end of input, which proves that CloseStdin reached the child.
  t.Start(Sh(R"(read a; printf 'got %s.' "$a"; cat; printf 'eof')"), {},
          {.stdin_bytes = "one\n", .keep_stdin_open = true});
  ASSERT_TRUE(t.WaitForText("got one."));
  t.WriteStdin("two");
  ASSERT_TRUE(t.WaitForText("got one.two"));
  EXPECT_TRUE(t.Running());
  t.CloseStdin();
  ASSERT_TRUE(t.WaitForText("got one.twoeof"));
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0));
}

TEST(HarnessRedirection, StandardOutputToAFileWhileThePtyStaysTheTerminal) {
  Terminal t;
  // The terminal test fails because descriptor 1 is redirected, so " notty" joins "plain" in the
  // capture; /dev/tty still reaches the screen.
  t.Start(Sh("printf plain; [ -t 1 ] || printf ' notty'; printf screen >/dev/tty"), {},
          {.capture_stdout = true});
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0));
  EXPECT_EQ(t.CapturedStdout(), "plain notty");
  EXPECT_EQ(t.Row(1).substr(0, 7), "screen ");
}

// Outputs that refuse every write: the child's write fails with the device's error.
TEST(HarnessRedirection, StandardOutputThatCannotBeWritten) {
  struct Case {
    const char* name;
    Options options;
  };
  for (const Case& c : {Case{"full device", {.stdout_file = "/dev/full"}},
                        Case{"closed pipe", {.stdout_to_closed_pipe = true}}}) {
    SCOPED_TRACE(c.name);
    Terminal t;
    // With SIGPIPE ignored, writing to the closed pipe fails with an error instead of killing the
    // shell. The verdicts go to /dev/tty, as standard output cannot carry them.
    t.Start(
        Sh("trap '' PIPE; [ -t 1 ] || printf notty >/dev/tty; printf x 2>/dev/null || printf ' refused' >/dev/tty"),
        {}, c.options);
    ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0));
    EXPECT_EQ(t.Row(1).substr(0, 14), "notty refused ");
  }
}

TEST(HarnessEnvironment, PredictableDefaultsAndOverrides) {
  Terminal t;
  {
    // Set where the tests run: the child must not inherit it.
    const ScopedEnvironment outside(ScopedEnvironment::Values{{"COLORTERM", "truecolor"}});
    // Started inside the scope, while COLORTERM is set outside. `${COLORTERM-none}` gives "none"
    // only for an unset variable, not for an empty one.
    t.Start(
        Sh(R"(printf '%s|%s|%s|%s|%s' "$TERM" "${COLORTERM-none}" "$NO_COLOR" "${LINES-none}" "$LC_ALL")"),
        {{"NO_COLOR", "1"}, {"LINES", kUnset}});
  }
  ASSERT_TRUE(t.WaitForText(1, 1, "xterm-256color|none|1|none|C.UTF-8 "));
}

TEST(HarnessEnvironment, FrozenClockShowsTheGivenLocalTime) {
  Terminal t;
  // %N prints nine digits, so the expected ".50" matches the start of ".500000000".
  t.Start(Sh("date '+%F %T.%N %Z'"), {}, {.frozen_clock = "2026-12-22 12:00:00.50"});
  ASSERT_TRUE(t.WaitForText(1, 1, "2026-12-22 12:00:00.50")) << t.Row(1);
  EXPECT_TRUE(t.Contains(" UTC"));
}

TEST(HarnessPrinter, ReadsTheExactBytesPrinted) {
  PrinterPty printer;
  Terminal t;
  // stty raw turns output processing off before the bytes are written, so CR LF arrives unchanged.
  // The final sleep keeps the child alive while the test reads the printer.
  t.Start(
      Sh(R"(stty raw < "$PRINTER"; printf 'A\033B\001\r\n' > "$PRINTER"; printf sent; exec sleep 30)"),
      {{"PRINTER", printer.Path()}}, {.printer = &printer});
  ASSERT_TRUE(t.WaitFor([&] { return printer.Bytes().size() >= 6; }, "six printed bytes"));
  EXPECT_EQ(printer.Bytes(), "A\033B\001\r\n");
  EXPECT_FALSE(printer.Termios().c_oflag & OPOST);
}

TEST(HarnessPrinter, StartsInTheKernelsCookedModes) {
  PrinterPty printer;
  Terminal t;
  // No stty here: the two bytes written become three.
  t.Start(Sh(R"(printf 'x\n' > "$PRINTER")"), {{"PRINTER", printer.Path()}}, {.printer = &printer});
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0));
  ASSERT_TRUE(printer.WaitForBytes(3));
  EXPECT_EQ(printer.Bytes(), "x\r\n");  // output processing adds the CR
}

}  // namespace
}  // namespace e2e
