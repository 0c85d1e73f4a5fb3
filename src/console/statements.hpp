#pragma once
// The statements the program is written in: the console services as the application
// calls them. Every call is one statement: it performs the statement boundary (the
// key-trap check) first, then the operation; a failure of the operation ends the
// program through the error report, with the application's call site as the failure
// location. The services behind them are installed by the program entry (or a test)
// and are out of the application's reach.
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace console {

using Where = std::source_location;
inline constexpr bool kLineEnd = true;
inline constexpr bool kNoLineEnd = false;

// --- Text screen ---
void SetColors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
               std::optional<int> border = std::nullopt, Where where = Where::current());
void ClearScreen(Where where = Where::current());
void ClearScreen(int scope, Where where = Where::current());
void MoveCursor(std::optional<int> row, std::optional<int> column, Where where = Where::current());
void SetPrintWindow(int top, int bottom, Where where = Where::current());
void PrintText(std::string_view text, bool line_end, Where where = Where::current());

// --- Keyboard ---
void ResetKeyTraps(Where where = Where::current());
void SetKeyHandler(int key_number, void (*handler)(), Where where = Where::current());
void KeyTrapOn(int key_number, Where where = Where::current());
std::string ReadKeyNoWait(Where where = Where::current());

// --- Line input ---
// One text target.
std::string PromptedInput(std::string_view prompt, bool no_question_mark, bool stay_on_line,
                          Where where = Where::current());
// A comparison inside a statement: no boundary of its own.
bool TextEquals(std::string_view a, std::string_view b);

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
