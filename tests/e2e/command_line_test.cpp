// The built binary's command line, run the way scripts and package checks run it: in a
// session of its own with no terminal at all, standard input from /dev/null and the two
// output streams read apart.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "numino_session.hpp"

extern char** environ;

namespace {

using e2e::kNuminoBinary;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;

struct Outcome {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Only a guard against a program that hangs instead of answering: it is never the
// thing under test.
constexpr int kHangGuardMs = 30'000;

// Reads both pipes to their end, so that neither stream can block the program.
bool DrainBoth(int out_fd, int err_fd, Outcome& run) {
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  int open_streams = 2;
  while (open_streams > 0) {
    const int ready = poll(fds.data(), fds.size(), kHangGuardMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  return true;
}

Outcome RunNumino(const std::vector<std::string>& arguments) {
  Outcome run;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);  // no controlling terminal

  std::vector<std::string> words{kNuminoBinary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kNuminoBinary, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn " << kNuminoBinary << " failed: " << spawned;
  } else {
    if (!DrainBoth(out_pipe[0], err_pipe[0], run)) {
      ADD_FAILURE() << "numino did not finish; killed";
      kill(pid, SIGKILL);
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(CommandLine, HelpPrintsAShortUsageOnStandardOutput) {
  const Outcome run = RunNumino({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, IsEmpty());
  EXPECT_THAT(run.out, AllOf(StartsWith("Usage: numino [--help | --version]\n"), HasSubstr("F6"),
                             HasSubstr("NUMINO_PRINTER"), HasSubstr("numino(6)"), EndsWith("\n")));
  const auto lines = Lines(run.out);
  EXPECT_LE(lines.size(), 10u) << "a short text, the manual page has the rest";
  for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CommandLine, VersionPrintsTheNameAndVersionOnOneLine) {
  const Outcome run = RunNumino({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, IsEmpty());
  EXPECT_THAT(run.out, MatchesRegex("numino [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  // The version the Debian package gets: its changelog's newest entry, "numino (1.2.3) ...".
  std::ifstream changelog(NUMINO_DEBIAN_CHANGELOG);
  std::string head;
  ASSERT_TRUE(std::getline(changelog, head)) << NUMINO_DEBIAN_CHANGELOG;
  const auto open = head.find('(');
  const auto close = head.find(')');
  ASSERT_TRUE(open != std::string::npos && close > open) << head;
  EXPECT_EQ(run.out, "numino " + head.substr(open + 1, close - open - 1) + "\n");
}

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  std::string named;  // the argument the message must name, as shown
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
  *os << "numino";
  for (const auto& argument : refusal.arguments) *os << " '" << argument << "'";
}

class RefusedArguments : public testing::TestWithParam<Refusal> {};

// Every other command line is refused before the terminal is touched: one line on
// standard error naming the first argument that cannot be taken, nothing on standard
// output, status 2.
TEST_P(RefusedArguments, AreRefusedWithOneLineOnStandardErrorAndStatusTwo) {
  const Refusal& refusal = GetParam();
  const Outcome run = RunNumino(refusal.arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_THAT(run.err,
              AllOf(StartsWith("numino: "), HasSubstr("'" + refusal.named + "'"), EndsWith("\n")));
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedArguments,
    testing::Values(Refusal{"UnknownOption", {"--bogus"}, "--bogus"}, Refusal{"Word", {"x"}, "x"},
                    Refusal{"ShortHelp", {"-h"}, "-h"},
                    Refusal{"HelpInCapitals", {"--HELP"}, "--HELP"},
                    Refusal{"VersionWithAValue", {"--version=1"}, "--version=1"},
                    Refusal{"EmptyArgument", {""}, ""},
                    Refusal{"WordBeforeHelp", {"x", "--help"}, "x"},
                    Refusal{"WordAfterHelp", {"--help", "x"}, "x"},
                    Refusal{"VersionAndHelp", {"--version", "--help"}, "--help"},
                    Refusal{"HelpTwice", {"--help", "--help"}, "--help"}),
    e2e::CaseName());

TEST(CommandLine, ARefusedArgumentNeverReachesTheTerminalAsControlBytes) {
  // Clear screen, bell, a C1 CSI in UTF-8 and a raw 8-bit CSI.
  const Outcome run = RunNumino({"\x1b[2J\a\xc2\x9b\x9b"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("'\\x1b[2J\\x07\\xc2\\x9b\\x9b'"));
  ASSERT_THAT(run.err, EndsWith("\n"));
  for (std::size_t i = 0; i + 1 < run.err.size(); ++i) {
    const auto byte = static_cast<unsigned char>(run.err[i]);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7f) << "byte " << int(byte) << " at " << i;
  }
}

}  // namespace
