// The Windows console edition's entry: takes the Windows console platform, wires its
// parts into the console services and runs the program.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "program/command_line.hpp"
#include "program/run.hpp"
#include "windows/windows_platform.hpp"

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

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

int main(int argc, char** argv) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsUsable(output)) {
    program::Say(stderr, program::WriteErrorText(EBADF));
    return 1;
  }
  if (const auto status = program::HandleArguments(argc, argv, kUsage)) return *status;

  // The console closing finishes the job with what was printed before Windows ends the
  // process.
  windows::WindowsPlatform platform(
      GetStdHandle(STD_INPUT_HANDLE), output,
      [](const std::string& job_problem) { program::ReportUnfinishedJob(job_problem); });
  console::Console services(program::PartsOf(platform));
  const program::RunEnd end = program::Run(services);
  const windows::WindowsPlatform::Outcome outcome = platform.Finish(services.frame());
  return program::EndStatus(end.status, outcome.write_error, outcome.job_problem);
}
