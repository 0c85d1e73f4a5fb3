#pragma once
// The wiring of the console services, for the program entry and the tests: what the
// platform hands in, and the one Console the statements reach once it is installed.
// The application sees none of this; it speaks only in statements (statements.hpp).
#include <chrono>
#include <cstdint>
#include <functional>

#include "console/keyboard.hpp"
#include "console/printer_channel.hpp"
#include "console/program_end.hpp"
#include "console/random_source.hpp"
#include "console/text_screen.hpp"
#include "pc/display.hpp"
#include "pc/key_source.hpp"
#include "pc/printer_device.hpp"
#include "pc/time_of_day.hpp"
#include "pc/wait.hpp"

namespace console {

struct ConsoleSetup {
  pc::Display* display = nullptr;  // none: nothing is shown (in-process tests)
  pc::PrinterDevice* printer = nullptr;
  pc::KeySource* keys = nullptr;
  pc::Wait* wait = nullptr;  // what the waits sleep on, and the end pause's sleep
  pc::Clock clock = {};
  bool input_is_terminal = true;
  bool output_is_terminal = true;
  // Plain-stream mode (standard output not a terminal): where the text goes.
  std::function<void(std::uint8_t)> plain_sink = {};
  std::chrono::milliseconds pause_delay = ProgramEnding::kDefaultPauseDelay;
};

class Console {
 public:
  explicit Console(const ConsoleSetup& setup);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The console the statements reach from now on (nullptr: none). One at a time.
  static void Install(Console* console);

  // The screen as the program left it, for the last frame.
  pc::Frame& frame() { return screen_.frame(); }
  // The keyboard's watcher side and its wait hook: for key sources and tests.
  Keyboard& keyboard() { return keyboard_; }
  // The generator, for tests that start the draws at a chosen state.
  RandomSource& random() { return random_; }

 private:
  friend struct Installed;  // the statements' only way to the services (statements.cpp)

  // Brings the terminal up to date with the screen. Output that cannot be written ends
  // the program (ProgramEnding::OutputLost).
  void Present();

  TextScreen screen_;
  Keyboard keyboard_;
  PrinterChannel printer_;
  RandomSource random_;
  ProgramEnding ending_;
  pc::Display* display_;
  bool output_lost_ = false;
  pc::Clock clock_;
  static inline Console* installed_ = nullptr;
};

}  // namespace console
