// The spooler's client library is loaded at the first print to a spooler, never at the
// start: a run that prints to a device never maps it, and on a machine without it the
// program still starts, prints to a device, and finds a spooler queue unavailable.
// "Without it" is a mount namespace of the program's own in which the library's file
// reads as empty, so the dynamic loader cannot load it, as on a machine without it.
// "Only the run-time library" is one in which the development link (libcups.so) is
// gone from the library's folder, as on a machine without the -dev package.
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "private_spooler.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

constexpr const char* kQueue = "office";

bool MapsSpoolerLibrary(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/libcups.so") != std::string::npos) return true;
  }
  return false;
}

// The library's file as the dynamic loader found it for this test program, linked with it.
std::string SpoolerLibraryFile() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto path = line.find('/');
    if (path != std::string::npos && line.find("/libcups.so", path) != std::string::npos)
      return line.substr(path);
  }
  return "";
}

// The program started where the library's file is /dev/null (unprivileged: in a user
// namespace of its own too).
std::vector<std::string> WithoutSpoolerLibrary(const std::string& library) {
  std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private"};
  if (::geteuid() != 0) argv.emplace_back("--map-root-user");
  for (const char* arg :
       {"--", "sh", "-c", "mount --bind /dev/null \"$1\" && shift && exec \"$@\"", "sh"})
    argv.emplace_back(arg);
  argv.push_back(library);
  argv.emplace_back(kNuminoBinary);
  return argv;
}

// The program started where the library's folder is seen through an overlay that hides
// the development link beside the library; the run-time name still resolves.
std::vector<std::string> WithOnlyTheRunTimeLibrary(const std::string& library,
                                                   const std::string& scratch) {
  const std::string folder = std::filesystem::path(library).parent_path().string();
  const std::string script =
      "set -e; mkdir -p \"$2/upper\" \"$2/work\"; mknod \"$2/upper/libcups.so\" c 0 0; "
      "mount -t overlay overlay -o \"lowerdir=$1,upperdir=$2/upper,workdir=$2/work\" \"$1\"; "
      "test ! -e \"$1/libcups.so\"; test -e \"$1/libcups.so.2\"; shift 2; exec \"$@\"";
  return {"unshare", "--mount", "--propagation", "private", "--",         "sh", "-c",
          script,    "sh",      folder,          scratch,   kNuminoBinary};
}

void EndWithF6(Terminal& t) {
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
}

void PrintNoonLotto(Terminal& t) {
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
}

TEST(SpoolerLibrary, LoadedAtTheFirstPrintToASpoolerAndNeverForADevice) {
  PrinterPty line;
  {
    Terminal t;
    StartNuminoAtNoon(t, {}, {.printer = &line});
    ASSERT_TRUE(AtTitle(t));
    EXPECT_FALSE(MapsSpoolerLibrary(t.Pid()));
    ASSERT_NO_FATAL_FAILURE(PrintNoonLotto(t));
    ASSERT_TRUE(t.WaitFor([&] { return line.Bytes().starts_with(PrintedBlock(kLottoNoon)); },
                          "the block printed"));
    EXPECT_FALSE(MapsSpoolerLibrary(t.Pid()));
    ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
  }

  PrivateSpooler spooler;
  if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem();
  spooler.AddQueue(kQueue);
  Terminal t;
  StartNuminoAtNoon(t, spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}));
  ASSERT_TRUE(ReachIdleMenu(t, "Y"));
  EXPECT_FALSE(MapsSpoolerLibrary(t.Pid())) << "loaded before anything was printed";
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  EXPECT_TRUE(t.WaitFor([&] { return MapsSpoolerLibrary(t.Pid()); }, "the library loaded"));
  ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
  EXPECT_TRUE(spooler.WaitForJobs(kQueue, 1));
}

TEST(SpoolerLibrary, WithoutItADevicePrintsAndASpoolerQueueIsUnavailable) {
  const std::string library = SpoolerLibraryFile();
  ASSERT_FALSE(library.empty()) << "this test program is linked with the spooler library";
  if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0 &&
      std::system("unshare --mount --propagation private --map-root-user true 2>/dev/null") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";

  PrinterPty line;
  {
    Terminal t;
    t.Start(WithoutSpoolerLibrary(library), {{"NUMINO_PRINTER", line.Path()}},
            {.frozen_clock = kFrozenNoon, .printer = &line});
    ASSERT_NO_FATAL_FAILURE(PrintNoonLotto(t));
    ASSERT_TRUE(t.WaitFor([&] { return line.Bytes().starts_with(PrintedBlock(kLottoNoon)); },
                          "the block printed"));
    ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
  }

  PrivateSpooler spooler;
  if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem();
  spooler.AddQueue(kQueue);
  Terminal t;
  t.Start(WithoutSpoolerLibrary(library), spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}),
          {.frozen_clock = kFrozenNoon});
  ASSERT_NO_FATAL_FAILURE(PrintNoonLotto(t));
  ASSERT_TRUE(WaitForTextInFrame(t, 22, 1, kHitAnyKey));
  EXPECT_TRUE(ShowsReportBelowNoonLotto(t, "Device unavailable"));
  EXPECT_FALSE(MapsSpoolerLibrary(t.Pid()));
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  EXPECT_TRUE(spooler.Jobs(kQueue).empty());
}

// The library is asked for by its run-time name: a machine with only libcups2 prints.
TEST(SpoolerLibrary, FoundByItsRunTimeNameWithoutTheDevelopmentLink) {
  const std::string library = SpoolerLibraryFile();
  ASSERT_FALSE(library.empty()) << "this test program is linked with the spooler library";
  if (::geteuid() != 0) GTEST_SKIP() << "an overlay of the library's folder needs root";
  char scratch[] = "/tmp/numino-runtime-lib-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::unique_ptr<char, void (*)(char*)> removed(
      scratch, [](char* folder) { std::filesystem::remove_all(folder); });
  PrivateSpooler spooler;
  if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem();
  spooler.AddQueue(kQueue);
  {
    Terminal t;
    t.Start(WithOnlyTheRunTimeLibrary(library, scratch),
            spooler.ClientEnv({{"NUMINO_PRINTER", kQueue}}), {.frozen_clock = kFrozenNoon});
    ASSERT_NO_FATAL_FAILURE(PrintNoonLotto(t));
    // Looked at every few milliseconds: nothing on the screen shows the loading.
    for (int tries = 0; tries < 1000 && !MapsSpoolerLibrary(t.Pid()); ++tries) poll(nullptr, 0, 10);
    EXPECT_TRUE(MapsSpoolerLibrary(t.Pid())) << "the library never loaded";
    ASSERT_NO_FATAL_FAILURE(EndWithF6(t));
  }
  ASSERT_TRUE(spooler.WaitForJobs(kQueue, 1));
  EXPECT_EQ(spooler.Jobs(kQueue)[0], PrintedBlock(kLottoNoon) + kFormFeed);
}

}  // namespace
}  // namespace e2e
