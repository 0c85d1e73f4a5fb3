#pragma once
// The three ways the program ends: the normal end, the error report and the break.
// Each finishes its output (and the pause, where it has one) and then unwinds to the
// program entry by throwing ProgramEnd, so the terminal is given back in one place.
#include <chrono>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

#include "console/keyboard.hpp"
#include "console/text_screen.hpp"
#include "pc/wait.hpp"

namespace console {

// Thrown to unwind to main; caught nowhere else except by tests.
struct ProgramEnd {
  int status = 0;
};

// The report's "failure location": two 16-bit numbers that tell call sites apart and
// stay the same from build to build (derived from the file name, line and column).
struct FailureLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};
FailureLocation LocationOf(const std::source_location& where);

// "<message> in module NUMINO   at address XXXX:XXXX"
std::string ErrorReportText(int code, FailureLocation where);

class ProgramEnding {
 public:
  static constexpr std::chrono::milliseconds kDefaultPauseDelay{300};

  // `pause_allowed`: standard input and output are both terminals.
  ProgramEnding(TextScreen& screen, Keyboard& keyboard, pc::Wait& wait, bool pause_allowed,
                std::chrono::milliseconds pause_delay = kDefaultPauseDelay);

  // What the ending asks of the console: `close` is the closing step (the printer's end),
  // run once whatever way the program ends; `present` brings the screen to the terminal
  // before the key wait of the pause.
  struct Hooks {
    std::function<void()> close = {};
    std::function<void()> present = {};
  };
  void Connect(Hooks hooks) { hooks_ = std::move(hooks); }

  [[noreturn]] void End();
  [[noreturn]] void Error(int code, FailureLocation where);
  [[noreturn]] void Break();
  // The output cannot be written any more: nothing further could be seen, so the
  // program ends at once, its closing steps run, with status 1 (main says why).
  [[noreturn]] void OutputLost();

 private:
  void Close();
  void Pause();

  TextScreen& screen_;
  Keyboard& keyboard_;
  pc::Wait& wait_;
  bool pause_allowed_;
  std::chrono::milliseconds pause_delay_;
  Hooks hooks_;
  bool ending_ = false;
};

}  // namespace console
