#include "console/console.hpp"

#include <new>

#include "console/error_codes.hpp"

namespace console {

namespace {

Console* installed = nullptr;

// One application statement: the boundary, then the operation. Failures and the end
// of a redirected input end the program here, where the call site is known.
template <class Operation>
auto Statement(const Where& where, Operation&& operation) -> decltype(operation()) {
  Console& console = Console::Current();
  try {
    console.keyboard.CheckKeyTraps();
    return operation();
  } catch (const ServiceFailure& failure) {
    console.ending.Error(static_cast<int>(failure.code), LocationOf(where));
  } catch (const std::bad_alloc&) {
    console.ending.Error(static_cast<int>(ErrorCode::kOutOfMemory), LocationOf(where));
  } catch (const EndOfInput&) {
    console.ending.End();
  } catch (const BreakRequested&) {
    console.ending.Break();
  }
}

}  // namespace

Console::Console(const ConsoleSetup& setup)
    : keyboard(*setup.keys, setup.input_is_terminal),
      printer(*setup.printer),
      ending(screen, keyboard, setup.input_is_terminal && setup.output_is_terminal,
             setup.pause_delay),
      display_(setup.display),
      clock_(setup.clock) {
  keyboard.SetBeforeWait([this] { Present(); });
  keyboard.SetBell([this] {
    if (display_ != nullptr) display_->Bell();
  });
  printer.SetBeforeWrite([this] { Present(); });
  screen.SetEchoSink([this](std::uint8_t ch) {
    if (keyboard.printer_echo()) printer.Echo(ch);
  });
  if (setup.plain_sink) screen.SetPlainSink(setup.plain_sink);
  ending.AddClosingStep([this] { printer.Close(); });
  ending.SetPresent([this] { Present(); });
}

void Console::Install(Console* console) { installed = console; }

Console& Console::Current() { return *installed; }

void Console::Present() {
  if (display_ != nullptr) display_->Present(screen.frame());
}

// ---------------------------------------------------------------- text screen

void SetColors(std::optional<int> foreground, std::optional<int> background,
               std::optional<int> border, Where where) {
  Statement(where, [&] { Console::Current().screen.SetColors(foreground, background, border); });
}

void ClearScreen(Where where) {
  Statement(where, [&] { Console::Current().screen.ClearScreen(); });
}

void ClearScreen(int scope, Where where) {
  Statement(where, [&] { Console::Current().screen.ClearScreen(scope); });
}

void MoveCursor(std::optional<int> row, std::optional<int> column, Where where) {
  Statement(where, [&] { Console::Current().screen.MoveCursor(row, column); });
}

void SetPrintWindow(int top, int bottom, Where where) {
  Statement(where, [&] { Console::Current().screen.SetPrintWindow(top, bottom); });
}

void PrintText(std::string_view text, bool line_end, Where where) {
  Statement(where, [&] { Console::Current().screen.PrintText(text, line_end); });
}

// ---------------------------------------------------------------- keyboard

void ResetKeyTraps(Where where) {
  // Runs before the application's first statement: no boundary of its own.
  Console& console = Console::Current();
  try {
    console.keyboard.ResetKeyTraps();
  } catch (const ServiceFailure& failure) {
    console.ending.Error(static_cast<int>(failure.code), LocationOf(where));
  }
}

void SetKeyHandler(int key_number, Handler handler, Where where) {
  Statement(where, [&] { Console::Current().keyboard.SetKeyHandler(key_number, handler); });
}

void KeyTrapOn(int key_number, Where where) {
  Statement(where, [&] { Console::Current().keyboard.KeyTrapOn(key_number); });
}

std::string ReadKeyNoWait(Where where) {
  return Statement(where, [&] { return Console::Current().keyboard.ReadKeyNoWait(); });
}

// ---------------------------------------------------------------- line input

std::string PromptedInput(std::string_view prompt, bool no_question_mark, bool stay_on_line,
                          Where where) {
  return Statement(where, [&] {
    Console& console = Console::Current();
    const PromptRequest request{prompt, no_question_mark, stay_on_line, 1};
    return console::PromptedInput(console.screen, console.keyboard, request).front();
  });
}

// ---------------------------------------------------------------- printer

void PrinterText(std::string_view text, bool line_end, Where where) {
  Statement(where, [&] { Console::Current().printer.Send(text, line_end); });
}

std::string CharacterText(int code, Where where) {
  return Statement(where, [&] { return CharacterCodeText(code); });
}

// ---------------------------------------------------------------- random numbers

float TimeOfDay(Where where) {
  return Statement(where, [&] { return TimeOfDaySeconds(Console::Current().clock_()); });
}

void SeedRandom(double value, Where where) {
  Statement(where, [&] { Console::Current().random.Seed(value); });
}

float NextRandom(Where where) {
  return Statement(where, [&] { return Console::Current().random.Next(); });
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
  Statement(where, [] {});
  Console::Current().ending.End();
}

}  // namespace console
