/*
 * Drives the numino program through a terminal for end-to-end tests: it starts the program, sends
 * keys and checks what the screen shows. Most checks wait through WaitForFrame and return a
 * googletest result, so a failure says which screen was expected. The steps build on each other:
 * the title comes first, then the printer question, then the idle menu, and a failed wait ends the
 * chain before the next key is sent.
 */
#include "numino_session.hpp"

#include <poll.h>

#include <regex>

#include "key_wait.hpp"

namespace e2e {
namespace {

// Where NUMINO_PRINTER points when a test gives no printer.
constexpr const char* kNoPrinter = "/nonexistent/numino-e2e-no-printer";

// The pause takes no key for its first 300 ms; this many tries, each waiting up to
// kPauseRetry for the end, outlast it many times over.
constexpr int kPauseTries = 50;
constexpr Timeout kPauseRetry{200};

}  // namespace

// Columns count from 1, so col 3 puts two spaces before the text. The row is then padded or cut to
// kScreenCols, which lets callers compare whole rows with ==. A col below 1 would turn into a huge
// size.
std::string RowOf(std::string_view text, int col) {
  std::string row(static_cast<std::size_t>(col - 1), ' ');
  row += text;
  row.resize(kScreenCols, ' ');
  return row;
}

// The pattern must cover the whole row apart from trailing spaces. Put a top-level alternation in
// a group, since the appended " *" would otherwise belong to its last branch only.
bool RowMatches(const Terminal& t, int row, const std::string& pattern) {
  return std::regex_match(t.Row(row), std::regex(pattern + " *"));
}

std::string PrintedBlock(std::string_view line) { return "\r\n" + std::string(line) + "\r\n\r\n"; }

void StartNumino(Terminal& t, const Env& env, const Options& options) {
  Env with_printer = env;
  // try_emplace keeps a NUMINO_PRINTER that the test has already set in env, even when options
  // names a printer.
  with_printer.try_emplace("NUMINO_PRINTER",
                           options.printer ? options.printer->Path() : kNoPrinter);
  t.Start({kNuminoBinary}, with_printer, options);
}

void StartNuminoAtNoon(Terminal& t, const Env& env, Options options) {
  options.frozen_clock = kFrozenNoon;
  StartNumino(t, env, options);
}

testing::AssertionResult AnswerAsKitty(Terminal& t) {
  t.Send(kKittyFlagsReply);
  return t.WaitFor([&] { return t.RawOutput().find(kKittyPush) != std::string::npos; },
                   "the flags pushed");
}

testing::AssertionResult WaitForFrame(Terminal& t, const std::function<bool()>& shown,
                                      std::string_view what, Timeout timeout) {
  // Mode 2026 is synchronized output: while it is set, the program is still drawing a frame.
  // Testing against true also lets through a mode that has no known state.
  return t.WaitFor([&] { return t.DecMode(2026) != true && shown(); }, what, timeout);
}

testing::AssertionResult WaitForTextInFrame(Terminal& t, int row, int col, std::string_view text) {
  return WaitForFrame(
      t, [&] { return t.RowFrom(row, col).starts_with(text); },
      "\"" + std::string(text) + "\" at row " + std::to_string(row) + " column " +
          std::to_string(col));
}

testing::AssertionResult WaitForRowInFrame(Terminal& t, int row, const std::string& pattern) {
  return WaitForFrame(
      t, [&] { return RowMatches(t, row, pattern); },
      "/" + pattern + "/ on row " + std::to_string(row));
}

testing::AssertionResult AtTitle(Terminal& t) {
  return WaitForTextInFrame(t, 20, 26, kPressAnyKey);
}

testing::AssertionResult AtPrinterQuestion(Terminal& t, int row) {
  return WaitForFrame(
      t,
      [&] {
        // Text and cursor are tested in one condition, so both must hold at the same moment.
        return t.Row(row) == RowOf(kPrinterQuestion) && t.CursorVisible() && t.CursorRow() == row &&
               t.CursorCol() == kAnswerCol;
      },
      "the printer question on row " + std::to_string(row) + " with the cursor at column 57");
}

testing::AssertionResult AtIdleMenu(Terminal& t) {
  return WaitForFrame(
      t, [&] { return t.Row(13) == RowOf(kInstruction) && !t.CursorVisible(); },
      "the instruction on row 13 with the cursor hidden");
}

testing::AssertionResult ReachPrinterQuestion(Terminal& t) {
  if (auto title = AtTitle(t); !title) return title;
  t.Send("x");
  return AtPrinterQuestion(t);
}

testing::AssertionResult AnswerPrinterQuestion(Terminal& t, std::string_view answer) {
  t.Send(answer);
  t.Send(key::Enter);
  return AtIdleMenu(t);
}

testing::AssertionResult ReachIdleMenu(Terminal& t, std::string_view answer) {
  if (auto asking = ReachPrinterQuestion(t); !asking) return asking;
  return AnswerPrinterQuestion(t, answer);
}

testing::AssertionResult AsleepWaitingForKeys(const Terminal& t) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (numino_test::SleepsWaitingForKeys(t.Pid())) return testing::AssertionSuccess();
    // With no descriptors poll just sleeps, here 10 ms, so 1000 tries give the program about 10
    // seconds.
    poll(nullptr, 0, 10);
  }
  return testing::AssertionFailure() << "the program's thread never slept waiting for keys";
}

// Waits only for the cursor column, then checks the row once, so a wrong text fails at once with a
// dump. The column comes from the byte count, so the answer should be plain ASCII.
testing::AssertionResult ShowsAnswer(Terminal& t, std::string_view answer) {
  const int after_answer = kAnswerCol + static_cast<int>(answer.size());
  auto reached = WaitForFrame(
      t, [&] { return t.CursorCol() == after_answer; },
      "the cursor at column " + std::to_string(after_answer));
  if (!reached) return reached;
  const std::string expected = RowOf(std::string(kPrinterQuestion) + std::string(answer));
  if (t.CursorRow() == kQuestionRow && t.Row(kQuestionRow) == expected)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "expected the answer \"" << answer << "\" with the cursor after it\n"
         << t.Dump();
}

testing::AssertionResult QuitToFarewell(Terminal& t) {
  t.Send(key::F6);
  return WaitForTextInFrame(t, 3, 1, kFarewellFirstLine);
}

// googletest calls this to print a parameter by its name instead of its raw bytes.
void PrintTo(const NamedKeys& keys, std::ostream* out) { *out << keys.name; }

// Checks the screen as it stands without waiting, so the report must already be drawn. The message
// goes into the regex unescaped.
testing::AssertionResult ShowsReportBelowNoonLotto(const Terminal& t, std::string_view message) {
  const std::regex report(std::string(message) +
                          " in module NUMINO   at address [0-9A-F]{4}:[0-9A-F]{4} *");
  if (t.Row(17).substr(0, 43) != kLottoNoon || t.Row(18) != kBlankRow || t.Row(19) != kBlankRow ||
      !std::regex_match(t.Row(20), report) || t.Row(21) != kBlankRow) {
    return testing::AssertionFailure() << "no " << message << " report below the block:\n"
                                       << t.Dump();
  }
  return testing::AssertionSuccess();
}

std::optional<ExitStatus> AnswerThePause(Terminal& t, std::string_view key) {
  for (int attempt = 0; attempt < kPauseTries && t.Running(); ++attempt) {
    t.Send(key);
    if (auto status = t.WaitForExit(kPauseRetry)) return status;
  }
  // A zero timeout picks up the status of a program that ended between the last wait and the
  // Running check, or before any key was sent. The result is empty if it still runs.
  return t.WaitForExit(Timeout{0});
}

}  // namespace e2e
