// The steps of a session with the built program that the end-to-end tests share:
// starting it, waiting for whole frames, reaching its screens, answering its pauses,
// and the texts those screens show. The terminal itself is vterm_harness's.
//
//   Terminal t;
//   StartNuminoAtNoon(t);
//   ASSERT_TRUE(ReachIdleMenu(t, "n"));
//   t.Send(key::F1);
//   ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "terminal/session/sequences.hpp"
#include "vterm_harness.hpp"

namespace e2e {

inline constexpr const char* kNuminoBinary = NUMINO_BINARY;

// The wall clock of StartNuminoAtNoon: the picks drawn are the same on every run.
inline constexpr const char* kFrozenNoon = "2026-12-22 12:00:00";

inline constexpr int kScreenCols = 80;

// ---------------------------------------------------------------- what the screens show

inline constexpr const char* kPressAnyKey =
    "PRESS ANY KEY TO CONTINUE";  // the title, row 20 from column 26
inline constexpr const char* kMainMenuHeading = "NUMINO MAIN MENU";
inline constexpr const char* kPrinterQuestion =
    "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]";
inline constexpr int kQuestionRow = 14;  // where the menu first asks
inline constexpr int kAnswerCol = 57;    // right after the question's "]"
inline constexpr const char* kInstruction =
    " PLEASE MAKE A SELECTION FROM THE ABOVE MENU";  // row 13 at the idle menu
inline constexpr const char* kHitAnyKey = "Hit any key to return to system";
inline constexpr const char* kFarewellFirstLine =
    "HOWEVER, THE AUTHOR ASKS THAT IF YOU WIN BIG MONEY WITH";
inline constexpr const char* kLottoNoon =
    "YOUR LOTTO 47 PICKS ARE: 26 24 05 19 03 13 ";  // F1 first, at kFrozenNoon

// Result lines as regular expressions, without the blanks that fill the row.
inline const std::string kLottoPattern = "YOUR LOTTO 47 PICKS ARE: (\\d\\d ){6}";
inline const std::string kKenoPattern = "YOUR KENO PICKS ARE: (\\d\\d ){10}";
inline const std::string kDaily3Pattern = "YOUR DAILY 3 PICK IS: \\d{3} ";
inline const std::string kDaily4Pattern = "YOUR DAILY 4 PICK IS: \\d{4} ";

// A whole 80-column row holding `text` from column `col`.
std::string RowOf(std::string_view text, int col = 1);
inline const std::string kBlankRow(kScreenCols, ' ');

// Whether the whole of `row` is `pattern` followed by blanks.
bool RowMatches(const Terminal& t, int row, const std::string& pattern);

// ---------------------------------------------------------------- the printer

// A result line as the printer gets it, printed or echoed: a line end before it and two after it.
std::string PrintedBlock(std::string_view line);
inline constexpr const char* kFormFeed = "\f\r\n";  // the farewell ends the page

// ---------------------------------------------------------------- starting

// Starts the built program. It has no printer unless `options.printer` is given or `env`
// names one in NUMINO_PRINTER, so no test prints on a real device by accident.
void StartNumino(Terminal& t, const Env& env = {}, const Options& options = {});
// The same with the wall clock frozen at kFrozenNoon.
void StartNuminoAtNoon(Terminal& t, const Env& env = {}, Options options = {});

// The kitty keyboard protocol, which libvterm does not speak: a test answers the
// program's query in the terminal's place with the flags kitty reports before any push.
inline constexpr std::string_view kKittyFlagsReply = "\x1b[?0u";
inline constexpr std::string_view kKittyPush =
    terminal::seq::kKeyboardProtocolPush;  // the flags then pushed
// Sends that answer and waits until the program has pushed its flags.
testing::AssertionResult AnswerAsKitty(Terminal& t);

// ---------------------------------------------------------------- waiting

// The program sends each frame between the marks of synchronized output, and a terminal
// shows only whole frames: these waits end when their condition holds on a whole frame.
testing::AssertionResult WaitForFrame(Terminal& t, const std::function<bool()>& shown,
                                      std::string_view what, Timeout timeout = kDefaultTimeout);
// `text` shown starting exactly at (row, col).
testing::AssertionResult WaitForTextInFrame(Terminal& t, int row, int col, std::string_view text);
// The whole of `row` is `pattern` followed by blanks.
testing::AssertionResult WaitForRowInFrame(Terminal& t, int row, const std::string& pattern);

// ---------------------------------------------------------------- getting somewhere

// The title waits for any key.
testing::AssertionResult AtTitle(Terminal& t);
// The printer question alone on `row`, the cursor shown right after its "]" for the answer.
testing::AssertionResult AtPrinterQuestion(Terminal& t, int row = kQuestionRow);
// The idle menu waits for a function key: the instruction alone on row 13, the cursor hidden.
testing::AssertionResult AtIdleMenu(Terminal& t);

// From the title (or on the way to it): any key, then the printer question waits.
testing::AssertionResult ReachPrinterQuestion(Terminal& t);
// At the printer question: `answer` and Enter, then the idle menu.
testing::AssertionResult AnswerPrinterQuestion(Terminal& t, std::string_view answer);
// From the start to the idle menu, `answer` given to the printer question.
testing::AssertionResult ReachIdleMenu(Terminal& t, std::string_view answer = "n");

// The program's own thread sleeps where it waits for keys on the terminal: in poll() on
// its input and its wake source, without a time limit. Nothing shows the moment it goes
// to sleep: it is looked at every few milliseconds.
testing::AssertionResult AsleepWaitingForKeys(const Terminal& t);

// The first whole frame with the cursor in the column right after `answer` must show it
// there, on row 14 after just the question and `answer`: a key that should have been
// dropped fails here at once, before anything could edit it away.
testing::AssertionResult ShowsAnswer(Terminal& t, std::string_view answer);

// F6 at the idle menu: the farewell takes the screen.
testing::AssertionResult QuitToFarewell(Terminal& t);

// An error report after the noon Lotto block that F1 printed: the block complete on
// row 17, two blank rows, "`message` in module NUMINO   at address XXXX:XXXX" on row 20
// and a blank row under it.
testing::AssertionResult ShowsReportBelowNoonLotto(const Terminal& t, std::string_view message);

// The pause after an error report or a break drops the keys typed in its first moments,
// so `key` is typed again until the program has gone. nullopt if it is still running.
std::optional<ExitStatus> AnswerThePause(Terminal& t, std::string_view key = "k");

// ---------------------------------------------------------------- parameterised cases

// A case of a parameterised test: the bytes a key (or a few) sends, and a name for it.
struct NamedKeys {
  const char* name;
  std::string bytes;
};
void PrintTo(const NamedKeys& keys, std::ostream* out);

// Names each case of a parameterised test after its `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace e2e
