// Descriptors, threads and memory the program cannot have, at its start (limits set in
// the child, as `ulimit -n` and `ulimit -v` set them) or in the middle of a run (the
// running program's limits lowered from outside): it says so and ends with the terminal
// given back, or shows the printer error that fits. Never a hang, never an abort.
#include <sys/resource.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "private_spooler.hpp"
#include "vterm_harness.hpp"

// A sanitizer's runtime needs what is taken away here: shadow memory beyond any of these
// limits, and descriptors of its own to look at memory (without them its checks report
// faults that are none). These tests are the optimised builds' alone.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace e2e {
namespace {

constexpr const char* kCannotStart = "numino: cannot start: ";
constexpr const char* kCannotGoOn = "numino: cannot go on: ";

struct Limit {
  const char* name;
  int resource;
  unsigned long value;
  bool surely_too_few;  // so few that no start can be made
};
void PrintTo(const Limit& limit, std::ostream* out) { *out << limit.name; }

// Either the start is refused with a message, the terminal as it was, or the program
// runs as ever: a result drawn, F6 ends it.
void RefusesOrRuns(const Limit& limit) {
  Terminal t;
  StartNuminoAtNoon(t, {}, {.limits = {{limit.resource, limit.value}}});
  const bool ended_or_drawn =
      t.WaitFor([&] { return !t.Running() || t.Contains(kPressAnyKey); }, "an end or the title");
  ASSERT_TRUE(ended_or_drawn) << t.Dump();
  if (!t.Running() || limit.surely_too_few) {
    EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(1)) << t.Dump();
    // The key watcher's thread starts at the title's first wait.
    EXPECT_TRUE(t.Contains(kCannotStart) || (!limit.surely_too_few && t.Contains(kCannotGoOn)))
        << t.Dump();
    if (limit.surely_too_few) {
      EXPECT_FALSE(t.Contains(kPressAnyKey)) << "nothing shown first";
    }
    EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
    return;
  }
  ASSERT_TRUE(ReachIdleMenu(t, "n"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F6);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

class StartLimits : public testing::TestWithParam<Limit> {};

TEST_P(StartLimits, RefuseTheStartOrLetItRun) { RefusesOrRuns(GetParam()); }

const Limit kDescriptorLimits[] = {
    {"Files4", RLIMIT_NOFILE, 4, true},    {"Files5", RLIMIT_NOFILE, 5, true},
    {"Files6", RLIMIT_NOFILE, 6, true},    {"Files7", RLIMIT_NOFILE, 7, false},
    {"Files8", RLIMIT_NOFILE, 8, false},   {"Files9", RLIMIT_NOFILE, 9, false},
    {"Files10", RLIMIT_NOFILE, 10, false}, {"Files11", RLIMIT_NOFILE, 11, false},
    {"Files12", RLIMIT_NOFILE, 12, false}, {"Files16", RLIMIT_NOFILE, 16, false},
};
INSTANTIATE_TEST_SUITE_P(Descriptors, StartLimits, testing::ValuesIn(kDescriptorLimits),
                         CaseName{});

constexpr unsigned long kMiB = 1024UL * 1024UL;
const Limit kMemoryLimits[] = {
    {"Memory8MiB", RLIMIT_AS, 8 * kMiB, true},    {"Memory12MiB", RLIMIT_AS, 12 * kMiB, false},
    {"Memory16MiB", RLIMIT_AS, 16 * kMiB, false}, {"Memory24MiB", RLIMIT_AS, 24 * kMiB, false},
    {"Memory32MiB", RLIMIT_AS, 32 * kMiB, false}, {"Memory64MiB", RLIMIT_AS, 64 * kMiB, false},
};
INSTANTIATE_TEST_SUITE_P(Memory, StartLimits, testing::ValuesIn(kMemoryLimits), CaseName{});

// ------------------------------------------------------------------ in the middle of a run

// The lowest descriptor number the process does not use: the next it would get.
int LowestFreeDescriptor(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return -1;
  std::set<int> used;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') used.insert(std::atoi(entry->d_name));
  }
  closedir(dir);
  int free = 0;
  while (used.contains(free)) ++free;
  return free;
}

unsigned long AddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

struct MidRunCase {
  const char* name;
  bool spooler;  // the printer is a spooler queue, else a printer line
  int resource;
  // The limit for the running program, from what it holds now.
  unsigned long (*limit)(pid_t pid);
};
void PrintTo(const MidRunCase& c, std::ostream* out) { *out << c.name; }

unsigned long NoMoreDescriptors(pid_t pid) {
  return static_cast<unsigned long>(LowestFreeDescriptor(pid));
}
// No room for a thread's stack.
unsigned long NoRoomForAThread(pid_t pid) { return AddressSpace(pid) + 1024UL * 1024UL; }

class MidRunLimits : public testing::TestWithParam<MidRunCase> {};

// The first print needs a descriptor (and for the spooler a thread that bounds its
// calls): without it the print fails as on a PC whose printer is not there.
TEST_P(MidRunLimits, TheFirstPrintFailsWithAPrinterError) {
  const MidRunCase& c = GetParam();
  PrinterPty line;
  std::optional<PrivateSpooler> spooler;
  Env env = {{"NUMINO_PRINTER", line.Path()}};
  if (c.spooler) {
    spooler.emplace();
    if (!spooler->Ready()) GTEST_SKIP() << spooler->Problem();
    spooler->AddQueue("office");
    env = spooler->ClientEnv({{"NUMINO_PRINTER", "office"}});
  }
  Terminal t;
  StartNuminoAtNoon(t, env, {.printer = &line});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  const rlimit limit{c.limit(t.Pid()), c.limit(t.Pid())};
  ASSERT_EQ(prlimit(t.Pid(), static_cast<__rlimit_resource>(c.resource), &limit, nullptr), 0);
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitFor(
      [&] {
        return ShowsReportBelowNoonLotto(t, "Device unavailable") ||
               ShowsReportBelowNoonLotto(t, "Out of memory");
      },
      "a printer error"))
      << t.Dump();
  EXPECT_EQ(line.Bytes(), "");
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

const MidRunCase kMidRunCases[] = {
    {"NoDescriptorForALine", false, RLIMIT_NOFILE, NoMoreDescriptors},
    {"NoDescriptorForTheSpooler", true, RLIMIT_NOFILE, NoMoreDescriptors},
    {"NoThreadForTheSpooler", true, RLIMIT_AS, NoRoomForAThread},
};
INSTANTIATE_TEST_SUITE_P(Some, MidRunLimits, testing::ValuesIn(kMidRunCases), CaseName{});

}  // namespace
}  // namespace e2e

#endif
