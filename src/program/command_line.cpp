/*
 * Turns command-line arguments and end-of-run failures into messages and exit statuses. Each
 * message goes out through Say, which flushes at once. Refused arguments and job problems pass
 * through Shown first, so their control bytes arrive escaped.
 */
#include "program/command_line.hpp"

#include <system_error>

#ifndef NUMINO_VERSION
#define NUMINO_VERSION "unknown"
#endif

namespace program {

void Say(std::FILE* stream, const std::string& text) {
  static_cast<void>(std::fputs(text.c_str(), stream));
  static_cast<void>(std::fflush(stream));
}

std::string WriteErrorText(int error) {
  return "numino: write error: " + std::generic_category().message(error) + "\n";
}

std::string Shown(std::string_view argument) {
  std::string shown;
  for (const char c : argument) {
    // Unsigned, as a negative char would index kHex out of range below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += static_cast<char>(byte);
    } else {
      constexpr std::string_view kHex = "0123456789abcdef";
      shown += "\\x";
      // High nibble first: byte 0x1B becomes \x1b.
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

std::optional<int> HandleArguments(int argc, char** argv, std::string_view usage) {
  if (argc <= 1) return std::nullopt;
  const std::string_view option = argv[1];
  const bool known = option == "--help" || option == "--version";
  if (known && argc == 2) {
    Say(stdout,
        option == "--help" ? std::string(usage) : std::string("numino ") + NUMINO_VERSION + "\n");
    return 0;
  }
  // After a known option the extra argument is at fault: `--help x` names x, and so does `x
  // --help`.
  Say(stderr, "numino: unexpected argument '" + Shown(known ? argv[2] : argv[1]) +
                  "' (try 'numino --help')\n");
  return 2;
}

void ReportUnfinishedJob(const std::string& problem) {
  if (problem.empty()) return;
  Say(stderr, "numino: the print job could not be finished: " + Shown(problem) + "\n");
}

int EndStatus(int status, int write_error, const std::string& job_problem) {
  if (write_error != 0) {
    Say(stderr, WriteErrorText(write_error));
    status = 1;
  }
  // Not an else: both failures can be reported in one run, and either replaces the run's own
  // status with 1.
  if (!job_problem.empty()) {
    ReportUnfinishedJob(job_problem);
    status = 1;
  }
  return status;
}

}  // namespace program
