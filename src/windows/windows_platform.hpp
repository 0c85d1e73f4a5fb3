#pragma once
// The Windows console platform as one object: standard input and output taken, and the
// parts the console services stand on handed out (display, printer, keys, wait, clock),
// as the terminal platform does. A console is taken over and given back as found; a
// redirected input is the keyboard as a byte stream, a redirected output the plain
// stream. The entry only wires the parts to the services and runs the program; Finish
// gives everything back.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/plain_stream.hpp"
#include "pc/display.hpp"
#include "pc/key_source.hpp"
#include "pc/printer_device.hpp"
#include "pc/time_of_day.hpp"
#include "pc/wait.hpp"
#include "windows/console_keys.hpp"
#include "windows/console_screen.hpp"
#include "windows/console_session.hpp"
#include "windows/stream_keys.hpp"
#include "windows/wake_count.hpp"
#include "windows/windows_printer.hpp"

namespace windows {

class WindowsPlatform {
 public:
  // What the console's closing (its window, logoff, shutdown) has to say about the print
  // job, which is finished then, before Windows ends the process: why it could not be
  // finished, or empty.
  using ClosingReport = std::function<void(const std::string& job_problem)>;

  // `output` must be a usable handle; `input` may be anything (no console: a stream).
  WindowsPlatform(HANDLE input, HANDLE output, ClosingReport report_at_closing);
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;
  ~WindowsPlatform() = default;

  pc::Display& display();
  pc::PrinterDevice& printer() { return printer_; }
  pc::KeySource& keys();
  pc::Wait& wait() { return wait_; }
  pc::Clock clock() const;
  bool input_is_terminal() const { return session_.input_is_console(); }
  bool output_is_terminal() const { return session_.output_is_console(); }
  // Where the text goes when the output is no console (empty when it is one).
  std::function<void(std::uint8_t)> plain_sink();

  struct Outcome {
    int write_error = 0;      // errno of output that was lost, or 0
    std::string job_problem;  // why the print job could not be finished, or empty
  };
  // After the run: the key watcher stopped, `last` shown for good, the console given
  // back and the print job finished.
  Outcome Finish(pc::Frame& last);

 private:
  ConsoleSession session_;
  std::optional<ConsoleScreen> screen_;
  std::optional<common::PlainStream> plain_;
  UsersPrinter printer_;
  WakeCount wait_;
  std::optional<ConsoleKeys> console_keys_;
  std::optional<StreamKeys> stream_keys_;
};

}  // namespace windows
