#pragma once
// The console services as the application calls them. Every call is one statement of
// the application: it performs the statement boundary (the key-trap check) first, then
// the operation; a failure of the operation ends the program through the error report,
// with the application's call site as the failure location.
//
// The services live in one Console, which the program entry (or a test) installs.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "console/keyboard.hpp"
#include "console/line_input.hpp"
#include "console/printer_channel.hpp"
#include "console/program_end.hpp"
#include "console/numbers.hpp"
#include "console/random_source.hpp"
#include "console/text_screen.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/printer_device.hpp"

namespace console {

struct ConsoleSetup {
  platform::Display* display = nullptr;  // none: nothing is shown (in-process tests)
  platform::PrinterDevice* printer = nullptr;
  KeySource* keys = nullptr;
  std::function<platform::TimeOfDayParts()> clock = platform::LocalTimeOfDay;
  bool input_is_terminal = true;
  bool output_is_terminal = true;
  // Plain-stream mode (standard output not a terminal): where the text goes.
  std::function<void(std::uint8_t)> plain_sink;
  std::chrono::milliseconds pause_delay = ProgramEnding::kDefaultPauseDelay;
};

class Console {
 public:
  explicit Console(const ConsoleSetup& setup);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The services the application's calls reach. Only one Console is installed at once.
  static void Install(Console* console);
  static Console& Current();

  // Brings the terminal up to date with the screen.
  void Present();

  TextScreen screen;
  Keyboard keyboard;
  PrinterChannel printer;
  RandomSource random;
  ProgramEnding ending;

 private:
  platform::Display* display_;
  std::function<platform::TimeOfDayParts()> clock_;
  friend float TimeOfDay(std::source_location);
};

using Where = std::source_location;
inline constexpr bool kLineEnd = true;
inline constexpr bool kNoLineEnd = false;

// --- Text screen ---
void SetColors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
               std::optional<int> border = std::nullopt, Where where = Where::current());
void ClearScreen(Where where = Where::current());
void ClearScreen(int scope, Where where = Where::current());
void MoveCursor(std::optional<int> row, std::optional<int> column,
                Where where = Where::current());
void SetPrintWindow(int top, int bottom, Where where = Where::current());
void PrintText(std::string_view text, bool line_end, Where where = Where::current());

// --- Keyboard ---
void ResetKeyTraps(Where where = Where::current());
void SetKeyHandler(int key_number, Handler handler, Where where = Where::current());
void KeyTrapOn(int key_number, Where where = Where::current());
std::string ReadKeyNoWait(Where where = Where::current());

// --- Line input ---
// One text target.
std::string PromptedInput(std::string_view prompt, bool no_question_mark, bool stay_on_line,
                          Where where = Where::current());
// A comparison inside a statement: no boundary of its own.
using numbers::TextEquals;

// --- Printer ---
void PrinterText(std::string_view text, bool line_end, Where where = Where::current());
std::string CharacterText(int code, Where where = Where::current());

// --- Random numbers and number text ---
float TimeOfDay(Where where = Where::current());
void SeedRandom(double value, Where where = Where::current());
float NextRandom(Where where = Where::current());
float WholePart(double value, Where where = Where::current());
std::string NumberText(float value, Where where = Where::current());
std::string RightText(std::string_view text, int count, Where where = Where::current());

// --- End ---
[[noreturn]] void EndProgram(Where where = Where::current());

}  // namespace console
