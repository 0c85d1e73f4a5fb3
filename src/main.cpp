// The program entry: wires the platform (terminal, keyboard reader, renderer, printer
// device, clock) into the console services, seeds the random source and shows the title.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/numino.hpp"
#include "console/console.hpp"
#include "console/statements.hpp"
#include "terminal/session/clock.hpp"
#include "common/plain_stream.hpp"
#include "common/printer_timeout.hpp"
#include "terminal/printer/printer_choice.hpp"
#include "terminal/keys/raw_console_keyboard.hpp"
#include "terminal/screen/renderer.hpp"
#include "terminal/session/signal_thread.hpp"
#include "terminal/session/standard_streams.hpp"
#include "terminal/session/terminal.hpp"
#include "terminal/keys/terminal_input.hpp"
#include "terminal/keys/terminal_keys.hpp"
#include "terminal/keys/terminal_wait.hpp"

#ifndef NUMINO_VERSION
#define NUMINO_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: numino [--help | --version]\n"
    "Suggests numbers for the Lotto, Keno, Daily 3 and Daily 4 games in a full-screen\n"
    "80x25 text display. Press any key at the title, answer the printer question with\n"
    "Y or N, then F1-F4 draw one game each, F5 all four, F6 quits. Ctrl+P switches\n"
    "the copy of the screen to the printer on and off, Ctrl+S pauses.\n"
    "Printer: NUMINO_PRINTER, LPDEST, PRINTER, the spooler's default, then /dev/lp0.\n"
    "NO_COLOR=1 turns colours off. See numino(6) for the keys on every terminal.\n";

// Answers and complaints on a standard stream: when even they cannot be written, nothing
// is left to tell.
void Say(std::FILE* stream, const std::string& text) {
  static_cast<void>(std::fputs(text.c_str(), stream));
}

std::string WriteErrorText(int error) {
  return "numino: write error: " + std::generic_category().message(error) + "\n";
}

// An argument as the refusal shows it: every byte but printable ASCII as \xHH, so that
// nothing given on the command line reaches the terminal as a control sequence.
std::string Shown(std::string_view argument) {
  std::string shown;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += static_cast<char>(byte);
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

// Arguments: none to run; --help and --version alone answer and exit; anything else is
// refused, naming the first argument that cannot be taken.
std::optional<int> HandleArguments(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view option = argv[1];
  const bool known = option == "--help" || option == "--version";
  if (known && argc == 2) {
    if (option == "--help") {
      Say(stdout, std::string(kUsage));
    } else {
      Say(stdout, std::string("numino ") + NUMINO_VERSION + "\n");
    }
    return 0;
  }
  const std::string refused = Shown(known ? argv[2] : argv[1]);
  Say(stderr, "numino: unexpected argument '" + refused + "' (try 'numino --help')\n");
  return 2;
}

// A print job that could not be finished is reported once the terminal is the shell's.
void ReportUnfinishedJob(const std::string& problem) {
  if (problem.empty()) return;
  Say(stderr, "numino: the print job could not be finished: " + Shown(problem) + "\n");
}

// The run itself. Throws std::system_error or std::bad_alloc when a descriptor, a thread
// or memory it needs cannot be had; whatever it changed is given back on the way out.
int Run(bool& started) {
  // First, before any other thread: every thread started from here on leaves the
  // signals from outside to this one.
  terminal::SignalThread signals;
  terminal::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
  std::optional<terminal::TerminalRenderer> renderer;
  std::optional<common::PlainStream> plain;
  if (session.output_is_terminal()) {
    renderer.emplace(STDOUT_FILENO, terminal::DetectCapabilities(),
                     [&session](std::string_view bytes) { return session.Send(bytes); });
  } else {
    plain.emplace(terminal::WriterTo(STDOUT_FILENO), terminal::DetectCapabilities().utf8);
  }
  pc::Display& display = renderer ? static_cast<pc::Display&>(*renderer) : *plain;

  const std::string timeout_complaint = common::PrinterTimeoutComplaint();
  terminal::UsersPrinter printer(common::PrinterTimeoutFromEnvironment(), &signals.closing());
  // A terminating signal: the printer first (a printer that is a terminal line gets its
  // modes back before the terminal does; the job is finished with what was printed), then
  // the screen's writer stops and the terminal is given back.
  signals.SetEnding([&session, &printer, &timeout_complaint](int) {
    const std::string job_problem = printer.CloseForGood();
    session.GiveBackForSignal();
    Say(stderr, timeout_complaint);
    ReportUnfinishedJob(job_problem);
  });
  terminal::TerminalInput input(STDIN_FILENO, session.wake_fd(),
                                [&session] { return session.TakeWake(); });
  terminal::TerminalWait wait(input);
  // Frames shown for work (a print) rather than a key wait hand the reading back to the
  // key watcher while the program works.
  terminal::HandOverDisplay shown(display, input);
  terminal::TerminalKeys keys(input, session, renderer ? &*renderer : nullptr);
  // A virtual console gives the PC's own keys; any other terminal is asked for the
  // keyboard protocol (on the console its answer would come in among the scan codes).
  std::unique_ptr<terminal::RawConsoleKeyboard> raw_keyboard;
  if (session.input_is_terminal()) {
    raw_keyboard = terminal::RawConsoleKeyboard::TakeIfConsole(STDIN_FILENO, session);
  }
  if (raw_keyboard) {
    input.UseScanCodes(
        [&raw_keyboard](std::span<const std::uint8_t> bytes, common::DecodedInput& out) {
          raw_keyboard->Translate(bytes, out);
        });
  } else {
    session.QueryKeyboardProtocol();
  }

  console::ConsoleSetup setup;
  setup.display = &shown;
  setup.printer = &printer;
  setup.keys = &keys;
  setup.wait = &wait;
  setup.clock = terminal::LocalTimeOfDay;
  setup.input_is_terminal = session.input_is_terminal();
  setup.output_is_terminal = session.output_is_terminal();
  if (plain) setup.plain_sink = [&plain](std::uint8_t byte) { plain->Put(byte); };
  console::Console services(setup);
  console::Console::Install(&services);
  struct Uninstall {
    ~Uninstall() { console::Console::Install(nullptr); }
  } uninstall;
  started = true;

  int status = 0;
  try {
    console::SeedRandom(static_cast<double>(console::TimeOfDay()));
    app::TitleScreen();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  input.Stop();
  if (renderer) {
    renderer->Finish(services.frame());
  } else {
    plain->Finish(services.frame());
  }
  const int restore_error = session.Restore();
  const std::string job_problem = printer.CloseForGood();
  signals.Stop();
  Say(stderr, timeout_complaint);
  // Output that was lost, or a print job left unfinished, must not pass for success.
  if (const int error = display.write_error() != 0 ? display.write_error() : restore_error;
      error != 0) {
    Say(stderr, WriteErrorText(error));
    status = 1;
  }
  if (!job_problem.empty()) {
    ReportUnfinishedJob(job_problem);
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (`numino >&-`) takes nothing: reported as any output that
  // cannot be written, before anything is shown.
  if (terminal::OpenClosedStandardStreams()) {
    Say(stderr, WriteErrorText(EBADF));
    return 1;
  }
  if (const auto status = HandleArguments(argc, argv)) return *status;

  // What the run could not have is told once the terminal is given back.
  bool started = false;
  int error = 0;
  try {
    return Run(started);
  } catch (const std::system_error& failure) {
    error = failure.code().value();
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  Say(stderr, std::string(started ? "numino: cannot go on: " : "numino: cannot start: ") +
                  std::generic_category().message(error) + "\n");
  return 1;
}
