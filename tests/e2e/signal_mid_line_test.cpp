// A terminating signal that comes while a line is being printed to a printer that takes
// the bytes: the printer gets the rest of that line, up to its line feed, and nothing
// after it, also when it pauses for a moment (holds its line off) as the signal comes.
// The program's own thread is held, as its tracer, right after it has written a chosen
// byte of the first result's block; the signal is sent and taken while it is held, and
// then it goes on.
#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

// The file a descriptor of `pid` is open on.
std::string FileOf(pid_t pid, long long fd) {
  char target[256] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
  return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// Whether `sig` still waits, sent to the process and taken by none of its threads.
bool Pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("ShdPnd:")) {
      return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
    }
  }
  return false;
}

// Holds the program's main thread as its tracer, stopped from the start; Until() lets
// it run until just after its `count`th successful one-byte write to `device`, and
// Release lets it go on.
class HeldThread {
 public:
  explicit HeldThread(pid_t pid) : pid_(pid) {
    seized_ = ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) == 0;
    if (!seized_) {
      problem_ = "PTRACE_SEIZE failed";
    } else if (::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 || !Stopped()) {
      problem_ = "the thread did not stop";
    }
  }
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;
  ~HeldThread() { Release(); }

  const std::string& Problem() const { return problem_; }

  void Until(const std::string& device, int count) {
    int written = 0;
    bool to_device = false;
    while (problem_.empty() && written < count) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, nullptr) != 0 || !Stopped()) {
        problem_ = "the thread was lost after " + std::to_string(written) + " bytes";
        return;
      }
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) continue;
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        to_device = info.entry.nr == SYS_write && info.entry.args[2] == 1 &&
                    FileOf(pid_, static_cast<long long>(info.entry.args[0])) == device;
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && to_device) {
        if (info.exit.rval == 1) ++written;
        to_device = false;
      }
    }
  }

  void Release() {
    if (seized_) ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    seized_ = false;
  }

 private:
  // The next stop, looked for every millisecond: a thread that went to sleep for good
  // (it printed less than was asked for) fails the test instead of hanging it.
  bool Stopped() {
    for (int tries = 0; tries < 10000; ++tries) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, __WALL | WNOHANG);
      if (got == pid_) return WIFSTOPPED(status);
      if (got < 0 && errno != EINTR) return false;
      poll(nullptr, 0, 1);
    }
    problem_ = "the thread did not stop again";
    return false;
  }

  pid_t pid_;
  bool seized_ = false;
  std::string problem_;
};

struct MidLineCase {
  const char* name;
  int bytes_before;  // of the first result's block when the signal comes
  int signal;
  int pause_ms = 0;  // the printer takes nothing for this long from the signal on
};
void PrintTo(const MidLineCase& c, std::ostream* out) { *out << c.name; }

// The first block: a line end, the result's line, a blank line.
const std::string kBlock = PrintedBlock(kLottoNoon);
const int kLineEnd = static_cast<int>(kBlock.find('\n', 2));  // the result line's LF

const MidLineCase kMidLineCases[] = {
    {"AfterTheFirstCarriageReturn", 1, SIGTERM},
    {"AfterTheFirstLineFeed", 2, SIGTERM},
    {"InTheText", 12, SIGTERM},
    {"InTheTextBySigint", 20, SIGINT},
    {"AfterTheLastCharacter", kLineEnd - 1, SIGHUP},
    {"AfterTheCarriageReturn", kLineEnd, SIGQUIT},
    {"InTheTextThePrinterPausing", 12, SIGTERM, 200},
    {"AfterTheCarriageReturnThePrinterPausing", kLineEnd, SIGHUP, 200},
};

// What the printer has once the line that `bytes_before` ended in is finished.
std::string ToTheLineEnd(int bytes_before) {
  return kBlock.substr(0, kBlock.find('\n', static_cast<std::size_t>(bytes_before - 1)) + 1);
}

class SignalMidLine : public testing::TestWithParam<MidLineCase> {};

TEST_P(SignalMidLine, TheRestOfTheLineIsPrintedToItsLineFeed) {
  const MidLineCase& c = GetParam();
  PrinterPty line;
  Terminal t;
  StartNuminoAtNoon(t, {}, {.printer = &line});
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  // Held while it sleeps waiting for keys: F1 waits for it, and nothing is printed yet.
  ASSERT_TRUE(AsleepWaitingForKeys(t));
  HeldThread held(t.Pid());
  ASSERT_EQ(held.Problem(), "");
  t.Send(key::F1);
  held.Until(line.Path(), c.bytes_before);
  ASSERT_EQ(held.Problem(), "");
  ASSERT_EQ(line.Bytes(), kBlock.substr(0, static_cast<std::size_t>(c.bytes_before)));
  const int flow = ::open(line.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(flow, 0);
  if (c.pause_ms > 0) {
    ASSERT_EQ(::tcflow(flow, TCOOFF), 0);
  }
  ::kill(t.Pid(), c.signal);
  for (int tries = 0; tries < 500 && Pending(t.Pid(), c.signal); ++tries) poll(nullptr, 0, 2);
  ASSERT_FALSE(Pending(t.Pid(), c.signal)) << "the signal was never taken";
  poll(nullptr, 0, 50);  // the signal thread marks the ending as soon as it has the signal
  held.Release();
  if (c.pause_ms > 0) {
    poll(nullptr, 0, c.pause_ms);
    ASSERT_EQ(::tcflow(flow, TCOON), 0);
  }
  ::close(flow);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Signal(c.signal)) << t.Dump();
  line.Pump();
  EXPECT_EQ(Escaped(line.Bytes()), Escaped(ToTheLineEnd(c.bytes_before)));
}

INSTANTIATE_TEST_SUITE_P(ChosenBytes, SignalMidLine, testing::ValuesIn(kMidLineCases), CaseName());

}  // namespace
}  // namespace e2e
