#pragma once
// The terminal platform as one object: standard input and output taken, and the parts
// the console services stand on handed out (display, printer, keys, wait, clock), as a
// terminal library hands out its layers. The entry only wires them to the services and
// runs the program; Finish gives everything back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/plain_stream.hpp"
#include "pc/display.hpp"
#include "pc/key_source.hpp"
#include "pc/printer_device.hpp"
#include "pc/time_of_day.hpp"
#include "pc/wait.hpp"
#include "terminal/keys/raw_console_keyboard.hpp"
#include "terminal/keys/terminal_input.hpp"
#include "terminal/keys/terminal_keys.hpp"
#include "terminal/keys/terminal_wait.hpp"
#include "terminal/printer/printer_choice.hpp"
#include "terminal/screen/renderer.hpp"
#include "terminal/session/signal_thread.hpp"
#include "terminal/session/terminal.hpp"

namespace terminal {

class TerminalPlatform {
 public:
  // What a terminating signal's ending has to say once the terminal is given back: the
  // complaint about the printer's timeout setting (or empty) and why the print job could
  // not be finished (or empty).
  using SignalEndReport =
      std::function<void(const std::string& printer_complaint, const std::string& job_problem)>;

  // Every thread started from here on leaves the signals from outside to the signal
  // thread, which is started first. Throws std::system_error when a descriptor or thread
  // it needs cannot be had; whatever it changed is given back then.
  explicit TerminalPlatform(SignalEndReport report_at_signal_end);
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;
  ~TerminalPlatform() = default;

  pc::Display& display() { return shown_; }
  pc::PrinterDevice& printer() { return printer_; }
  pc::KeySource& keys() { return keys_; }
  pc::Wait& wait() { return wait_; }
  pc::Clock clock() const;
  bool input_is_terminal() const { return session_.input_is_terminal(); }
  bool output_is_terminal() const { return session_.output_is_terminal(); }
  // Where the text goes when the output is no terminal (empty when it is one).
  std::function<void(std::uint8_t)> plain_sink();

  struct Outcome {
    int write_error = 0;            // errno of output that was lost, or 0
    std::string job_problem;        // why the print job could not be finished, or empty
    std::string printer_complaint;  // what is wrong with the printer's timeout setting, or empty
  };
  // After the run: the key reader stopped, `last` shown for good, the terminal given
  // back, the print job finished and the signal thread stopped.
  Outcome Finish(pc::Frame& last);

 private:
  pc::Display& shown_display();

  SignalThread signals_;
  TerminalSession session_;
  std::optional<TerminalRenderer> renderer_;
  std::optional<common::PlainStream> plain_;
  std::string printer_complaint_;
  UsersPrinter printer_;
  TerminalInput input_;
  TerminalWait wait_;
  // Frames shown for work (a print) rather than a key wait hand the reading back to the
  // key watcher while the program works.
  HandOverDisplay shown_;
  TerminalKeys keys_;
  std::unique_ptr<RawConsoleKeyboard> raw_keyboard_;
};

}  // namespace terminal
