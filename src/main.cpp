// The terminal edition's entry: takes the terminal platform, wires its parts into the
// console services and runs the program.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "console/console.hpp"
#include "program/command_line.hpp"
#include "program/run.hpp"
#include "terminal/platform/terminal_platform.hpp"
#include "terminal/session/standard_streams.hpp"

namespace {

constexpr std::string_view kUsage =
    "Usage: numino [--help | --version]\n"
    "Suggests numbers for the Lotto, Keno, Daily 3 and Daily 4 games in a full-screen\n"
    "80x25 text display. Press any key at the title, answer the printer question with\n"
    "Y or N, then F1-F4 draw one game each, F5 all four, F6 quits. Ctrl+P switches\n"
    "the copy of the screen to the printer on and off, Ctrl+S pauses.\n"
    "Printer: NUMINO_PRINTER, LPDEST, PRINTER, the spooler's default, then /dev/lp0.\n"
    "NO_COLOR=1 turns colours off. See numino(6) for the keys on every terminal.\n";

// The run itself. Throws std::system_error or std::bad_alloc when a descriptor, a thread
// or memory it needs cannot be had; whatever it changed is given back on the way out.
int Run(bool& started) {
  terminal::TerminalPlatform platform(
      [](const std::string& printer_complaint, const std::string& job_problem) {
        program::Say(stderr, printer_complaint);
        program::ReportUnfinishedJob(job_problem);
      });
  console::Console services(program::PartsOf(platform));
  started = true;
  const program::RunEnd end = program::Run(services);
  const terminal::TerminalPlatform::Outcome outcome = platform.Finish(services.frame());
  program::Say(stderr, outcome.printer_complaint);
  return program::EndStatus(end.status, outcome.write_error, outcome.job_problem);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (`numino >&-`) takes nothing: reported as any output that
  // cannot be written, before anything is shown.
  if (terminal::OpenClosedStandardStreams()) {
    program::Say(stderr, program::WriteErrorText(EBADF));
    return 1;
  }
  if (const auto status = program::HandleArguments(argc, argv, kUsage)) return *status;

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
  program::Say(stderr, std::string(started ? "numino: cannot go on: " : "numino: cannot start: ") +
                           std::generic_category().message(error) + "\n");
  return 1;
}
