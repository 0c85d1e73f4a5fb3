/*
 * Turns each free function the application calls into one guarded operation on the installed
 * console. A function wraps its work in a lambda and passes it to Statement, which runs the
 * key-trap check, then the lambda, and turns the failures it catches into a program end. Those
 * ends throw ProgramEnd, which unwinds to main. The caller's source location travels along
 * unchanged, because it becomes the address in the error report. A console must be installed
 * before the first statement runs.
 */
#include "console/statements.hpp"

#include <new>

#include "console/console.hpp"
#include "console/error_codes.hpp"
#include "console/line_input.hpp"
#include "console/numbers.hpp"

namespace console {

// The installed console's services, for the statements below.
struct Installed {
  // Dereferenced without a check, so main installs the console before its first statement and
  // uninstalls it only after the last.
  static Console& Get() { return *Console::installed_; }
  static TextScreen& Screen() { return Get().screen_; }
  static Keyboard& Keys() { return Get().keyboard_; }
  static PrinterChannel& Printer() { return Get().printer_; }
  static RandomSource& Random() { return Get().random_; }
  static ProgramEnding& Ending() { return Get().ending_; }
  static pc::TimeOfDayParts Now() { return Get().clock_(); }
};

namespace {

// One application statement: the boundary, then the operation. Failures and the end
// of a redirected input end the program here, where the call site is known.
template <class Operation>
auto Statement(const Where& where, Operation&& operation) -> decltype(operation()) {
  ProgramEnding& ending = Installed::Ending();
  try {
    // Inside the try, so a break or failure raised by the check itself ends the program like one
    // from the operation. ProgramEnd matches none of the handlers and passes through.
    Installed::Keys().CheckKeyTraps(StatementSite::Of(where));
    return operation();
  } catch (const ServiceFailure& failure) {
    // Each ending call is noreturn, so no path leaves this function without a value when the
    // operation returns one.
    ending.Error(static_cast<int>(failure.code), LocationOf(where));
  } catch (const std::bad_alloc&) {
    ending.Error(static_cast<int>(ErrorCode::kOutOfMemory), LocationOf(where));
  } catch (const EndOfInput&) {
    // Running out of input counts as a normal end: status 0, no report and no pause.
    ending.End();
  } catch (const BreakRequested&) {
    ending.Break();
  }
}

}  // namespace

// ---------------------------------------------------------------- text screen

void SetColors(std::optional<int> foreground, std::optional<int> background,
               std::optional<int> border, Where where) {
  Statement(where, [&] { Installed::Screen().SetColors(foreground, background, border); });
}

void ClearScreen(Where where) {
  Statement(where, [&] { Installed::Screen().ClearScreen(); });
}

void ClearScreen(int scope, Where where) {
  // Only scope 0 is accepted; ClearScreen(1) ends the program with an error report.
  Statement(where, [&] { Installed::Screen().ClearScreen(scope); });
}

void MoveCursor(std::optional<int> row, std::optional<int> column, Where where) {
  // With a print window of rows 1 to 20, row 22 is refused but row 25 is accepted.
  Statement(where, [&] { Installed::Screen().MoveCursor(row, column); });
}

void SetPrintWindow(int top, int bottom, Where where) {
  Statement(where, [&] { Installed::Screen().SetPrintWindow(top, bottom); });
}

void PrintText(std::string_view text, bool line_end, Where where) {
  // Text too long for the rest of the row starts on a new one: at column 75 six cells remain, so
  // ten characters move down first.
  Statement(where, [&] { Installed::Screen().PrintText(text, line_end); });
}

// ---------------------------------------------------------------- keyboard

void ResetKeyTraps(Where where) {
  // Runs before the application's first statement: no boundary of its own.
  try {
    Installed::Keys().ResetKeyTraps();
  } catch (const ServiceFailure& failure) {
    Installed::Ending().Error(static_cast<int>(failure.code), LocationOf(where));
  }
}

void SetKeyHandler(int key_number, void (*handler)(), Where where) {
  Statement(where, [&] { Installed::Keys().SetKeyHandler(key_number, handler); });
}

void KeyTrapOn(int key_number, Where where) {
  Statement(where, [&] { Installed::Keys().KeyTrapOn(key_number); });
}

std::string ReadKeyNoWait(Where where) {
  return Statement(where, [&] { return Installed::Keys().ReadKeyNoWait(); });
}

// ---------------------------------------------------------------- line input

std::string PromptedInput(std::string_view prompt, bool no_question_mark, bool stay_on_line,
                          Where where) {
  return Statement(where, [&] {
    // One target is requested, so front() takes its answer.
    const PromptRequest request{prompt, no_question_mark, stay_on_line, 1};
    return console::PromptedInput(Installed::Screen(), Installed::Keys(), request).front();
  });
}

bool TextEquals(std::string_view a, std::string_view b) { return numbers::TextEquals(a, b); }

// ---------------------------------------------------------------- printer

void PrinterText(std::string_view text, bool line_end, Where where) {
  Statement(where, [&] { Installed::Printer().Send(text, line_end); });
}

std::string CharacterText(int code, Where where) {
  return Statement(where, [&] { return CharacterCodeText(code); });
}

// ---------------------------------------------------------------- random numbers

float TimeOfDay(Where where) {
  // For 1:02:03.50 the sum is 372350 hundredths, giving 3723.5.
  return Statement(where, [&] { return TimeOfDaySeconds(Installed::Now()); });
}

void SeedRandom(double value, Where where) {
  // The low eight bits of the state survive, so the result also depends on earlier draws. Seeding
  // 1.0 from state 0x50000 gives 0x3FF000.
  Statement(where, [&] { Installed::Random().Seed(value); });
}

float NextRandom(Where where) {
  return Statement(where, [&] { return Installed::Random().Next(); });
}

float WholePart(double value, Where where) {
  return Statement(where, [&] { return numbers::WholePart(value); });
}

std::string NumberText(float value, Where where) {
  return Statement(where, [&] { return numbers::NumberText(value); });
}

std::string RightText(std::string_view text, int count, Where where) {
  return Statement(where, [&] { return numbers::RightText(text, count); });
}

// ---------------------------------------------------------------- end

void EndProgram(Where where) {
  // The empty operation still performs the key-trap check, so a pending break ends the program as
  // a break before the normal end is reached.
  Statement(where, [] {});
  Installed::Ending().End();
}

}  // namespace console
