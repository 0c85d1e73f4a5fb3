// The terminal edition's entry: takes the terminal platform, wires its parts into the
// console services and runs the program.
#include <cerrno>
#include <string_view>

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

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output (`numino >&-`) takes nothing: reported as any output that
  // cannot be written, before anything is shown.
  if (terminal::OpenClosedStandardStreams()) {
    program::Say(stderr, program::WriteErrorText(EBADF));
    return 1;
  }
  if (const auto status = program::HandleArguments(argc, argv, kUsage)) return *status;

  terminal::TerminalPlatform platform(program::ReportUnfinishedJob);
  console::Console services({.display = &platform.display(),
                             .printer = &platform.printer(),
                             .keys = &platform.keys(),
                             .wait = &platform.wait(),
                             .clock = platform.clock(),
                             .input_is_terminal = platform.input_is_terminal(),
                             .output_is_terminal = platform.output_is_terminal(),
                             .plain_sink = platform.plain_sink()});
  const program::RunEnd end = program::Run(services);
  const terminal::TerminalPlatform::Outcome outcome = platform.Finish(services.frame());
  return program::EndStatus(end.status, outcome.write_error, outcome.job_problem);
}
