#pragma once
// What every edition's entry says on its standard streams: the answers to --help and
// --version, the refusal of anything else, and the complaints at the end (output that
// could not be written, a print job that could not be finished).
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace program {

// Answers and complaints on a standard stream: when even they cannot be written, nothing
// is left to tell.
void Say(std::FILE* stream, const std::string& text);

std::string WriteErrorText(int error);

// An argument as the refusal shows it: every byte but printable ASCII as \xHH, so that
// nothing given on the command line reaches the terminal as a control sequence.
std::string Shown(std::string_view argument);

// Arguments: none to run (nothing returned); --help (`usage`) and --version alone answer
// and give exit status 0; anything else is refused, naming the first argument that
// cannot be taken, with status 2.
std::optional<int> HandleArguments(int argc, char** argv, std::string_view usage);

// A print job that could not be finished is reported once the terminal is the shell's.
void ReportUnfinishedJob(const std::string& problem);

// The exit status after the run's `status`: output that was lost (`write_error`, an
// errno) or a print job left unfinished must not pass for success; each is said.
int EndStatus(int status, int write_error, const std::string& job_problem);

}  // namespace program
