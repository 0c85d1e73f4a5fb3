// Key dispatch while handlers run, and the ways the program ends: the break at the
// printer question, the error report of a failing printer, the end of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <ostream>
#include <regex>

#include "program_fixture.hpp"
#include "test_text.hpp"

namespace numino_test {
namespace {

// The headings of the printed blocks, in the order they were printed.
std::vector<std::string> PrintedHeadings(const std::string& bytes) {
  static const std::regex kHeading("YOUR [A-Z0-9 ]+ (PICKS ARE|PICK IS): ");
  std::vector<std::string> headings;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kHeading);
       it != std::sregex_iterator(); ++it) {
    headings.push_back(it->str());
  }
  return headings;
}

const std::string kLotto = "YOUR LOTTO 47 PICKS ARE: ";
const std::string kKeno = "YOUR KENO PICKS ARE: ";
const std::string kDaily3 = "YOUR DAILY 3 PICK IS: ";
const std::string kDaily4 = "YOUR DAILY 4 PICK IS: ";

struct DuringHandlerCase {
  const char* name;
  int first;                // the key pressed at the idle menu
  std::vector<int> during;  // pressed while its handler prints its first byte
  std::vector<std::string> expected;
};

void PrintTo(const DuringHandlerCase& c, std::ostream* out) { *out << c.name; }

class KeysDuringAHandler : public ::testing::TestWithParam<DuringHandlerCase> {};

// Keys pressed while a handler runs never nest inside it: the same key gives one more
// run afterwards, others run after it in the order they were queued.
TEST_P(KeysDuringAHandler, RunAfterItInQueueOrder) {
  const auto& param = GetParam();
  ProgramRun run;
  run.waits = ToMenu("Y");
  run.waits.push_back({FunctionKey(param.first)});
  bool pressed = false;
  run.printer.on_write = [&](std::size_t) {
    if (pressed) return;
    pressed = true;
    std::vector<KeyEvent> keys;
    for (const int key : param.during) keys.push_back(FunctionKey(key));
    run.Type(keys);
  };
  run.Run();
  EXPECT_EQ(PrintedHeadings(run.printer.bytes), param.expected);
  const bool farewell =
      std::find(param.during.begin(), param.during.end(), 6) != param.during.end();
  EXPECT_EQ(run.Row(3).find("HOWEVER") == 0, farewell);
  EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, KeysDuringAHandler,
    ::testing::Values(
        DuringHandlerCase{"SameKeyThreeTimesGivesOneMoreRun", 1, {1, 1, 1}, {kLotto, kLotto}},
        DuringHandlerCase{"OtherKeyWaitsForTheRunningOne", 1, {2}, {kLotto, kKeno}},
        DuringHandlerCase{"OtherKeyThenSameKey", 1, {2, 1}, {kLotto, kKeno, kLotto}},
        // Keys collected at one boundary are queued in ascending key number.
        DuringHandlerCase{"CollectedTogetherInKeyOrder", 1, {4, 3}, {kLotto, kDaily3, kDaily4}},
        DuringHandlerCase{"DuringAllGames", 5, {1}, {kLotto, kKeno, kDaily3, kDaily4, kLotto}},
        // F6 during a result lets it finish, then says farewell.
        DuringHandlerCase{"FarewellAfterTheResult", 3, {6}, {kDaily3}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Dispatch, KeysBeforeTheTrapsAreOnStayInTheQueue) {
  ProgramRun run;
  run.waits = ToMenu("N");
  // F1 at the printer question is an ordinary key of the line editor: silent.
  run.waits[1].insert(run.waits[1].begin(), FunctionKey(1));
  run.waits.push_back({FunctionKey(7), FunctionKey(8), FunctionKey(9), FunctionKey(10)});
  run.Run();
  EXPECT_EQ(Trimmed(run.Row(17)), "");
  EXPECT_EQ(run.frames_at_waits.size(), 4u);  // title, question, menu, menu again
}

TEST(PrinterQuestion, RedoFromStartAndTheAnswerAfterIt) {
  ProgramRun run;
  run.waits = ToMenu("Y,N");
  run.waits.push_back(Typed("Y\r"));
  run.waits.push_back({FunctionKey(3)});
  run.Run();
  ASSERT_GE(run.frames_at_waits.size(), 3u);
  const pc::Frame& again = run.frames_at_waits[2];
  const std::string prompt = "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]";
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(again, 14)), prompt + "Y,N");
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(again, 15)), "");
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(again, 16)), "Redo from start");
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(again, 17)), prompt);
  EXPECT_EQ(again.cursor_row, 17);
  EXPECT_EQ(again.cursor_col, 57);
  // The second answer switched printing on.
  EXPECT_EQ(PrintedHeadings(run.printer.bytes), std::vector<std::string>{kDaily3});
}

TEST(PrinterQuestion, KeyTypedDuringTheTitleStartsTheAnswer) {
  ProgramRun run;
  run.waits.push_back({CharKey(' '), CharKey('Y')});  // two keys at the title
  run.waits.push_back(Typed("\r"));
  run.waits.push_back({FunctionKey(4)});
  run.Run();
  EXPECT_EQ(PrintedHeadings(run.printer.bytes), std::vector<std::string>{kDaily4});
}

TEST(PrinterQuestion, AnswersThatSwitchPrintingOn) {
  const std::pair<std::string, bool> answers[] = {
      {"Y", true},    {"y", true},   {"  y  ", true},   {"\"Y", true},   {"N", false},
      {"YES", false}, {"", false},   {"\"y \"", false}, {"yes", false},  {" ", false},
      {"YY", false},  {"Yn", false}, {"n", false},      {"\"Y\"", true}, {"Y Y", false},
  };
  for (const auto& [answer, printing] : answers) {
    ProgramRun run;
    run.waits = ToMenu(answer);
    run.waits.push_back({FunctionKey(3)});
    run.Run();
    EXPECT_EQ(!run.printer.bytes.empty(), printing) << "answer [" << answer << "]";
  }
}

TEST(ProgramEnd, BreakAtThePrinterQuestion) {
  ProgramRun run;
  run.waits = {{CharKey(' ')}, {CharKey('y'), CharKey('e'), CtrlKey('c')}, {CharKey('x')}};
  run.Run();
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Trimmed(run.Row(14)),
            "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]ye*Break*");
  EXPECT_EQ(Trimmed(run.Row(15)), "Hit any key to return to system");
  EXPECT_TRUE(run.waits.empty()) << "the pause waited for a key";
}

// Keys typed before "Hit any key to return to system" was shown (after Ctrl+C, or
// while the failing result was printed) are discarded: only the next key ends the pause.
TEST(ProgramEnd, KeysTypedBeforeThePauseDoNotAnswerIt) {
  struct Case {
    const char* name;
    bool printer_fails;
    std::deque<std::vector<KeyEvent>> waits;
  };
  const Case cases[] = {
      {"break", false, {{CharKey(' ')}, {CharKey('y'), CtrlKey('c'), CharKey('z'), EnterKey()}}},
      {"error report", true, {{CharKey(' ')}, Typed("Y\r"), {FunctionKey(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    run.waits = c.waits;
    run.waits.push_back({CharKey('x')});  // typed once the question shows
    if (c.printer_fails) {
      run.printer.fail_after = 10;
      run.printer.failure = pc::PrinterStatus::kOutOfPaper;
      run.printer.on_write = [&run](std::size_t count) {
        if (count == 5) run.Type({CharKey('z'), EnterKey()});
      };
    }
    run.Run();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.waits.empty()) << "the pause waited for a key";
    ASSERT_FALSE(run.frames_at_waits.empty());
    const pc::Frame& last_wait = run.frames_at_waits.back();
    bool asking = false;
    for (int row = 1; row <= 25; ++row) {
      asking =
          asking || Trimmed(ProgramRun::RowOf(last_wait, row)) == "Hit any key to return to system";
    }
    EXPECT_TRUE(asking) << "the last wait is the pause's";
  }
}

// A display whose output goes nowhere from its `failing_from`-th frame on (1-based).
class LosingDisplay final : public pc::Display {
 public:
  explicit LosingDisplay(int failing_from) : failing_from_(failing_from) {}
  void Present(pc::Frame& frame) override {
    frame.scrolls.clear();
    if (++presents == failing_from_) error_ = EPIPE;
  }
  void Bell() override {}
  int write_error() const override { return error_; }
  int presents = 0;

 private:
  int failing_from_;
  int error_ = 0;
};

// Output that cannot be written ends the program at once with status 1: no key is
// waited for any more, nothing is presented any more, and the printer is closed.
TEST(ProgramEnd, OutputThatCannotBeWrittenEndsWithStatusOne) {
  struct Case {
    const char* name;
    bool printer_unavailable;
    int failing_present;  // the first present that is lost
    int opens;            // the printer opens tried before it
  };
  // The program presents before the printer's open, before each printed byte and before
  // the pause's key wait.
  for (const Case& c : {Case{"before the printer's open", false, 1, 0},
                        Case{"before the first printed byte", false, 2, 1},
                        Case{"before the pause of an error report", true, 2, 1}}) {
    SCOPED_TRACE(c.name);
    LosingDisplay display(c.failing_present);
    ProgramRun run;
    run.display = &display;
    run.printer.unavailable = c.printer_unavailable;
    run.waits = ToMenu("Y");
    run.waits.push_back({FunctionKey(1)});
    run.waits.push_back({CharKey('x')});  // would answer a pause
    run.Run();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(display.presents, c.failing_present);
    EXPECT_EQ(run.waits.size(), 1u);  // the pause's key was not waited for
    EXPECT_EQ(run.printer.opens, c.opens);
    EXPECT_FALSE(run.printer.open);  // closed again, or never open
    EXPECT_EQ(run.printer.bytes, "");
  }
}

TEST(ProgramEnd, PrinterThatCannotBeOpened) {
  ProgramRun run;
  run.printer.unavailable = true;
  run.waits = ToMenu("Y");
  run.waits.push_back({FunctionKey(3)});
  run.waits.push_back({CharKey('x')});  // answers "Hit any key"
  run.Run();
  EXPECT_EQ(run.status, 0);
  // The screen block is complete above the report.
  EXPECT_EQ(Trimmed(run.Row(17)), "YOUR DAILY 3 PICK IS: 550");
  const std::regex report(
      "Device unavailable in module NUMINO   at address [0-9A-F]{4}:[0-9A-F]{4}");
  EXPECT_TRUE(std::regex_match(Trimmed(run.Row(20)), report)) << run.Row(20);
  EXPECT_EQ(Trimmed(run.Row(21)), "");
  EXPECT_EQ(Trimmed(run.Row(22)), "Hit any key to return to system");
  EXPECT_TRUE(run.waits.empty());
}

TEST(ProgramEnd, OutOfPaperInTheMiddleOfABlock) {
  ProgramRun run;
  run.printer.fail_after = 10;
  run.printer.failure = pc::PrinterStatus::kOutOfPaper;
  run.waits = ToMenu("Y");
  run.waits.push_back({FunctionKey(1)});
  run.waits.push_back({CharKey('x')});
  run.Run();
  EXPECT_EQ(run.printer.bytes, "\r\nYOUR LOT");  // the ten bytes before the failing one
  EXPECT_EQ(Trimmed(run.Row(20)).substr(0, 23), "Out of paper in module ");
  EXPECT_EQ(Trimmed(run.Row(22)), "Hit any key to return to system");
}

TEST(ProgramEnd, MemoryThatRunsOutIsReportedNotACrash) {
  ProgramRun run;
  run.printer.on_write = [](std::size_t) { throw std::bad_alloc(); };
  run.waits = ToMenu("Y");
  run.waits.push_back({FunctionKey(3)});
  run.waits.push_back({CharKey('x')});
  run.Run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Trimmed(run.Row(17)), "YOUR DAILY 3 PICK IS: 550");
  EXPECT_EQ(Trimmed(run.Row(20)).substr(0, 24), "Out of memory in module ");
}

TEST(ProgramEnd, FailureLocationsDifferByCallSite) {
  // The printer fails at the first byte of a result block, or at the farewell's form feed.
  auto report_after = [](const std::vector<int>& keys) {
    ProgramRun run;
    run.printer.unavailable = true;
    run.waits = ToMenu("Y");
    for (const int key : keys) run.waits.push_back({FunctionKey(key)});
    run.waits.push_back({CharKey('x')});
    run.Run();
    for (int row = 1; row <= 25; ++row) {
      if (run.Row(row).find(" at address ") != std::string::npos) return Trimmed(run.Row(row));
    }
    return std::string();
  };
  const std::string in_result = report_after({3});
  const std::string in_farewell = report_after({6});
  ASSERT_FALSE(in_result.empty());
  ASSERT_FALSE(in_farewell.empty());
  EXPECT_NE(in_result, in_farewell);
  EXPECT_EQ(in_result, report_after({4})) << "the same statement of ShowResult fails";
}

TEST(ProgramEnd, NoPauseWhenTheInputIsNotATerminal) {
  ProgramRun run;
  run.input_is_terminal = false;
  run.stream = " y\r";  // the title's byte, the answer; then the input ends
  run.printer.unavailable = true;
  run.Run();
  // The menu waits, the input ends, the program ends normally with nothing printed.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.printer.opens, 0);
  EXPECT_EQ(Trimmed(run.Row(13)), " PLEASE MAKE A SELECTION FROM THE ABOVE MENU");
}

TEST(ProgramEnd, InputThatEndsDuringTheQuestion) {
  ProgramRun run;
  run.input_is_terminal = false;
  run.stream = " ye";
  run.Run();
  EXPECT_EQ(run.status, 0);
  const std::regex report("Input past end of file in module NUMINO   at address .{9}");
  EXPECT_TRUE(std::regex_match(Trimmed(run.Row(15)), report)) << run.Row(15);
  EXPECT_EQ(Trimmed(run.Row(16)), "") << "no pause without a terminal";
}

}  // namespace
}  // namespace numino_test
