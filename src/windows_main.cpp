// The Windows console edition's entry: wires the console platform (screen, key records,
// wait, clock, printer) into the console services, seeds the random source and shows
// the title. A console is taken over and given back as found; a redirected input is
// the keyboard as a byte stream, a redirected output the plain stream.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/plain_stream.hpp"
#include "common/printer_timeout.hpp"
#include "console/console.hpp"
#include "program/command_line.hpp"
#include "program/run.hpp"
#include "windows/clock.hpp"
#include "windows/console_keys.hpp"
#include "windows/console_screen.hpp"
#include "windows/console_session.hpp"
#include "windows/stream_keys.hpp"
#include "windows/wake_count.hpp"
#include "windows/windows_printer.hpp"

namespace {

constexpr std::string_view kUsage =
    "Usage: numino [--help | --version]\n"
    "Suggests numbers for the Lotto, Keno, Daily 3 and Daily 4 games in the 80x25\n"
    "console. Press any key at the title, answer the printer question with Y or N,\n"
    "then F1-F4 draw one game each, F5 all four, F6 quits. Ctrl+PrtSc switches the\n"
    "copy of the screen to the printer on and off, Ctrl+NumLock or Pause pauses,\n"
    "Ctrl+Break or Ctrl+C at the printer question ends.\n"
    "Printer: NUMINO_PRINTER (a Windows printer, LPT1-LPT9, COM1-COM9, PRN or a file),\n"
    "else the default printer, else LPT1.\n";

// The errno of a failed write to a pipe or file, for the same words as elsewhere.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
  }
}

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

int main(int argc, char** argv) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsUsable(output)) {
    program::Say(stderr, program::WriteErrorText(EBADF));
    return 1;
  }
  if (const auto status = program::HandleArguments(argc, argv, kUsage)) return *status;

  windows::ConsoleSession session(input, output);
  std::optional<windows::ConsoleScreen> screen;
  std::optional<common::PlainStream> plain;
  if (session.output_is_console()) {
    screen.emplace(output);
  } else {
    plain.emplace([output](std::string_view bytes) {
      while (!bytes.empty()) {
        DWORD written = 0;
        if (WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ==
            0) {
          return ErrnoOf(GetLastError());
        }
        bytes.remove_prefix(written);
      }
      return 0;
    });
  }
  pc::Display& display = screen ? static_cast<pc::Display&>(*screen) : *plain;

  windows::UsersPrinter printer(common::PrinterTimeoutFromEnvironment());
  windows::WakeCount wait;
  std::optional<windows::ConsoleKeys> console_keys;
  std::optional<windows::StreamKeys> stream_keys;
  if (session.input_is_console()) {
    console_keys.emplace(
        input,
        [&screen] {
          if (screen) screen->NoteResize();
        },
        // The console is closing: the job is finished with what was printed before
        // Windows ends the process.
        [&printer] { program::ReportUnfinishedJob(printer.CloseForGood()); });
  } else {
    stream_keys.emplace(input);
  }
  pc::KeySource& keys = console_keys ? static_cast<pc::KeySource&>(*console_keys) : *stream_keys;
  session.TakeOver();

  console::ConsoleSetup setup;
  setup.display = &display;
  setup.printer = &printer;
  setup.keys = &keys;
  setup.wait = &wait;
  setup.clock = windows::LocalTimeOfDay;
  setup.input_is_terminal = session.input_is_console();
  setup.output_is_terminal = session.output_is_console();
  if (plain) setup.plain_sink = [&plain](std::uint8_t byte) { plain->Put(byte); };
  console::Console services(setup);
  const program::RunEnd end = program::Run(services);
  if (console_keys) console_keys->Stop();
  if (screen) {
    screen->Present(services.frame());
  } else {
    plain->Finish(services.frame());
  }
  session.GiveBack(services.frame());
  const std::string job_problem = printer.CloseForGood();
  return program::EndStatus(end.status, display.write_error(), job_problem);
}
