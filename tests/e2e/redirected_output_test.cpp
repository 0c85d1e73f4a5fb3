// Standard output that is not the terminal: a plain stream that ends as the screen does,
// and output that cannot be written at all, which must not pass for success.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

// ---------------------------------------------------------------- the plain stream's end

struct StreamEnd {
  const char* name;
  std::string keys;
  std::string ending;  // a regular expression the stream ends with
};

void PrintTo(const StreamEnd& c, std::ostream* out) { *out << c.name; }

class PlainStreamEnd : public testing::TestWithParam<StreamEnd> {};

// The screen keeps what was typed before "*Break*"; the stream too. Whatever the way out,
// its last line is ended, once, so that a shell's prompt starts on a line of its own.
TEST_P(PlainStreamEnd, EndsAsTheScreenWithItsLastLineEnded) {
  const StreamEnd& c = GetParam();
  Terminal t;
  StartNumino(t, {}, {.stdin_bytes = c.keys, .capture_stdout = true});
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  const std::string stream = t.CapturedStdout();
  EXPECT_TRUE(std::regex_search(stream, std::regex(c.ending + "$"))) << Escaped(stream);
  EXPECT_FALSE(t.Contains("write error")) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, PlainStreamEnd,
    testing::Values(
        StreamEnd{"BreakAtTheQuestion", " ab\003", "\\[Y OR N\\]ab\\*Break\\*\r\n"},
        StreamEnd{"InputEndsAtTheTitle", "", "PRESS ANY KEY TO CONTINUE\r\n"},
        StreamEnd{"Farewell", " n\r" + std::string(key::F6), "KALAMAZOO, MI 49008\r\n\r\n\r\n"},
        StreamEnd{
            "ErrorReport", " y\r" + std::string(key::F1),
            "\r\n\r\nDevice unavailable in module NUMINO   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"}),
    CaseName());

// ---------------------------------------------------------------- output that is lost

struct LostOutput {
  const char* name;
  Options options;
  const char* error;  // as strerror says it
};

void PrintTo(const LostOutput& c, std::ostream* out) { *out << c.name; }

class OutputThatCannotBeWritten : public testing::TestWithParam<LostOutput> {};

// With the keys from the terminal the program would wait at the title for ever, unseen:
// the first frame that cannot be written ends it, and the terminal is given back.
TEST_P(OutputThatCannotBeWritten, IsReportedWithStatusOne) {
  const LostOutput& c = GetParam();
  Terminal t;
  StartNumino(t, {}, c.options);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(1)) << t.Dump();
  EXPECT_TRUE(t.Contains(std::string("numino: write error: ") + c.error)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

const std::string kKeysToTheFarewell = " n\r" + std::string(key::F1) + std::string(key::F6);

INSTANTIATE_TEST_SUITE_P(
    RedirectedOutput, OutputThatCannotBeWritten,
    testing::Values(
        LostOutput{"FullDeviceKeysFromTheTerminal",
                   {.stdout_file = "/dev/full"},
                   "No space left on device"},
        LostOutput{"FullDeviceKeysFromAPipe",
                   {.stdin_bytes = kKeysToTheFarewell, .stdout_file = "/dev/full"},
                   "No space left on device"},
        LostOutput{"ClosedPipeKeysFromTheTerminal", {.stdout_to_closed_pipe = true}, "Broken pipe"},
        LostOutput{"ClosedPipeKeysFromAPipe",
                   {.stdin_bytes = kKeysToTheFarewell, .stdout_to_closed_pipe = true},
                   "Broken pipe"},
        LostOutput{"ClosedKeysFromTheTerminal", {.close_stdout = true}, "Bad file descriptor"},
        LostOutput{"ClosedKeysFromAPipe",
                   {.stdin_bytes = kKeysToTheFarewell, .close_stdout = true},
                   "Bad file descriptor"}),
    CaseName());

}  // namespace
}  // namespace e2e
