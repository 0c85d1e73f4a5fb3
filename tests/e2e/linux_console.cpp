#include "linux_console.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/cp437.hpp"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Written only on failure and kept through later successes, so it is meaningful only right after
// Open returned nullopt.
std::string last_failure;  // why the last Open failed

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string DevicePath(const char* kind, int number) {
  return std::string("/dev/") + kind + std::to_string(number);
}

// Terminal palettes have red in bit 0 and blue in bit 2, the PC the other way round; green and the
// bright bit stay in place. Red 1 becomes 4, yellow 3 becomes 6, bright blue 12 becomes 9. A
// negative palette index takes the fallback, which is already a PC colour and is not swapped.
int PcColour(int palette, int fallback) {
  if (palette < 0) return fallback;
  return ((palette & 1) << 2) | (palette & 2) | ((palette & 4) >> 2) | (palette & 8);
}

// The modes a console starts with, so that what one test left behind never reaches the next.
void SetDefaultModes(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return;
  // Only the input, output and local flags are replaced; control flags and control characters stay
  // as tcgetattr read them.
  modes.c_iflag = ICRNL | IXON | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
  tcsetattr(fd, TCSANOW, &modes);
}

}  // namespace

// The result has all 80 columns, trailing blanks included, and holds code page 437 bytes rather
// than UTF-8, so only its ASCII part compares directly with ordinary literals.
std::string PcScreen::Text(int row) const {
  std::string text;
  for (const PcCell& cell : cells[Index(row)]) text += static_cast<char>(cell.ch);
  return text;
}

std::string PcScreen::Dump() const {
  std::ostringstream out;
  char buffer[8];
  for (int row = 1; row <= kPcRows; ++row) {
    std::snprintf(buffer, sizeof buffer, "%2d|", row);
    out << buffer;
    // Codes outside printable ASCII become dots, so that control bytes cannot upset the columns of
    // a failure message.
    for (const PcCell& cell : cells[Index(row)])
      out << (cell.ch >= 32 && cell.ch < 127 ? static_cast<char>(cell.ch) : '.');
    // Three spaces match the width of the row number and its bar, which puts each attribute digit
    // under its character.
    out << "|\n   ";
    for (const PcCell& cell : cells[Index(row)]) {
      std::snprintf(buffer, sizeof buffer, "%02X", cell.attr);
      out << buffer[1];  // the foreground digit; the background and blink differ below
    }
    out << "\n";
  }
  out << "cursor " << cursor_row << "," << cursor_col << "\n";
  return out.str();
}

std::string Differences(const PcScreen& expected, const PcScreen& actual, bool with_cursor) {
  std::ostringstream out;
  int shown = 0;
  for (int row = 1; row <= kPcRows; ++row) {
    for (int col = 1; col <= kPcCols; ++col) {
      const PcCell& want = expected.at(row, col);
      const PcCell& got = actual.at(row, col);
      if (want == got) continue;
      // The count goes up before the test, so it goes on past the 20 cells printed: 25 differing
      // cells give 20 lines and then "... 25 cells differ".
      if (++shown > 20) continue;
      char buffer[96];
      std::snprintf(buffer, sizeof buffer, "(%d,%d): want %02X/%02X got %02X/%02X\n", row, col,
                    want.ch, want.attr, got.ch, got.attr);
      out << buffer;
    }
  }
  if (shown > 20) out << "... " << shown << " cells differ\n";
  if (with_cursor &&
      (expected.cursor_row != actual.cursor_row || expected.cursor_col != actual.cursor_col)) {
    out << "cursor: want " << expected.cursor_row << "," << expected.cursor_col << " got "
        << actual.cursor_row << "," << actual.cursor_col << "\n";
  }
  return out.str();
}

PcScreen PcScreenOf(const Terminal& t) {
  PcScreen screen;
  for (int row = 1; row <= kPcRows; ++row) {
    for (int col = 1; col <= kPcCols; ++col) {
      e2e::Cell cell = t.Cell(row, col);
      auto code = common::UnicodeToCp437(cell.ch);
      int attr = PcColour(cell.fg, 7) | (PcColour(cell.bg, 0) << 4) | (cell.blink ? 0x80 : 0);
      screen.at(row, col) = PcCell{code.value_or('?'), static_cast<std::uint8_t>(attr)};
    }
  }
  screen.cursor_row = t.CursorRow();
  screen.cursor_col = t.CursorCol();
  return screen;
}

namespace scan {
// The break is the make with bit 7 set: F1 gives 3B BB.
std::string Tap(std::uint8_t make) {
  return {static_cast<char>(make), static_cast<char>(make | kBreak)};
}
std::string Typed(std::string_view text) {
  // Keys along one row have consecutive scan codes, so a code is the row's first plus the
  // position: "n" is at index 5 of the last row, 0x2C + 5 = 0x31.
  static constexpr std::string_view kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  auto make_of = [](char letter) -> std::uint8_t {
    for (int row = 0; row < 4; ++row) {
      auto at = kRows[row].find(letter);
      if (at != std::string_view::npos) return static_cast<std::uint8_t>(kFirst[row] + at);
    }
    // Punctuation ends here as well: only digits, letters, space and codes 1 to 26 can be typed.
    throw std::invalid_argument(std::string("no key for ") + letter);
  };
  std::string bytes;
  for (char ch : text) {
    if (ch == ' ') {
      bytes += Tap(kSpace);
    } else if (ch >= 1 && ch <= 26) {
      // Code 3 becomes Ctrl with "c". A carriage return is code 13 and so becomes Ctrl with "m",
      // not the Enter key; that one needs Tap(kEnter).
      bytes += Chord({kCtrl}, make_of(static_cast<char>('a' + ch - 1)));
    } else if (ch >= 'A' && ch <= 'Z') {
      bytes += Chord({kLeftShift}, make_of(static_cast<char>(ch - 'A' + 'a')));
    } else {
      bytes += Tap(make_of(ch));
    }
  }
  return bytes;
}

// Held keys are released in the reverse of the order they went down: Ctrl and Alt around F1 give
// 1D 38 3B BB B8 9D.
std::string Chord(std::initializer_list<std::uint8_t> held, std::uint8_t make) {
  std::string bytes;
  for (std::uint8_t key : held) bytes += static_cast<char>(key);
  bytes += Tap(make);
  for (auto it = std::rbegin(held); it != std::rend(held); ++it)
    bytes += static_cast<char>(*it | kBreak);
  return bytes;
}
}  // namespace scan

namespace {
// The consoles tests may take: above those a system gives its log-ins and its graphical
// session, up to the kernel's last. Taken from the top down.
constexpr int kFirstPoolConsole = 16;
constexpr int kLastPoolConsole = 63;
// Every console of the pool taken (by other tests and runs) for this long is a skip.
constexpr Timeout kFreeConsoleWait = std::chrono::minutes(3);
constexpr auto kFreeConsolePoll = std::chrono::milliseconds(50);

// A fresh descriptor each time: one kept open would be hung up with its console.
int VtStateOf(vt_stat& state) {
  int fd = ::open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = ::ioctl(fd, VT_GETSTATE, &state);
  ::close(fd);
  return result;
}

int ActiveConsole() {
  vt_stat state{};
  return VtStateOf(state) == 0 ? state.v_active : -1;
}

// Every run on the machine (another clone's, one in a chroot sharing /dev) locks its
// consoles in one place: a byte of the node /dev/tty0 for each, the console's number (0 for
// the shown console), with a lock of the open descriptor. The node stays while consoles come
// and go, and no console's own node is opened before its lock is had.
constexpr const char* kLockNode = "/dev/tty0";

// A descriptor holding the lock of `slot`; -1 with errno (EAGAIN: another holds it).
int LockSlot(int slot) {
  int fd = ::open(kLockNode, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = slot;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int saved_errno = errno;
    ::close(fd);
    errno = saved_errno;
    return -1;
  }
  return fd;
}

enum class Claim { kTaken, kBusy, kUnusable };

// Console `number`, when it is free: its lock had, no session on it (no log-in, no program
// another run left), not on the screen. The checks come before any key is pushed into it.
Claim TryClaim(int number, int& fd, int& lock_fd) {
  lock_fd = LockSlot(number);
  if (lock_fd < 0) {
    if (errno == EAGAIN || errno == EACCES) return Claim::kBusy;
    last_failure = std::string(kLockNode) + ": " + std::strerror(errno);
    return Claim::kUnusable;
  }
  auto give_up = [&](Claim claim) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::close(lock_fd);
    lock_fd = -1;
    return claim;
  };
  std::string path = DevicePath("tty", number);
  fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    last_failure = path + ": " + std::strerror(errno);
    return give_up(Claim::kUnusable);
  }
  int mode = 0;
  if (::ioctl(fd, KDGKBMODE, &mode) != 0) {
    last_failure = path + " is not a virtual console (KDGKBMODE: " + std::strerror(errno) + ")";
    return give_up(Claim::kUnusable);
  }
  pid_t session = 0;
  if (::ioctl(fd, TIOCGSID, &session) == 0 || number == ActiveConsole())
    return give_up(Claim::kBusy);
  char probe = 0;
  if (::ioctl(fd, TIOCSTI, &probe) != 0) {
    last_failure = path + " takes no pushed keys (TIOCSTI: " + std::strerror(errno) + ")";
    return give_up(Claim::kUnusable);
  }
  std::string vcsa = DevicePath("vcsa", number);
  if (::access(vcsa.c_str(), R_OK) != 0) {
    last_failure = vcsa + ": " + std::strerror(errno);
    return give_up(Claim::kUnusable);
  }
  return Claim::kTaken;
}

std::string NoneFree() {
  return "no free console among tty" + std::to_string(kFirstPoolConsole) + "-tty" +
         std::to_string(kLastPoolConsole) + " for " +
         std::to_string(
             std::chrono::duration_cast<std::chrono::seconds>(kFreeConsoleWait).count()) +
         " s (each taken by another test or test run, in use by a session, or shown)";
}

// Asks `claim` for the consoles of the pool from the top down until it takes some,
// finds the consoles unusable here, or the wait is over.
template <typename Claimer>
std::invoke_result_t<Claimer, int, bool&> FirstFree(Claimer claim) {
  auto until = Clock::now() + kFreeConsoleWait;
  for (;;) {
    for (int number = kLastPoolConsole; number >= kFirstPoolConsole; --number) {
      bool unusable = false;
      auto taken = claim(number, unusable);
      if (taken) return taken;
      if (unusable) return std::nullopt;
    }
    if (Clock::now() >= until) {
      last_failure = NoneFree();
      return std::nullopt;
    }
    std::this_thread::sleep_for(kFreeConsolePoll);
  }
}
}  // namespace

std::optional<LinuxConsole> LinuxConsole::Open() {
  return FirstFree([](int number, bool& unusable) -> std::optional<LinuxConsole> {
    int fd = -1;
    int lock_fd = -1;
    Claim claim = TryClaim(number, fd, lock_fd);
    unusable = claim == Claim::kUnusable;
    if (claim != Claim::kTaken) return std::nullopt;
    return LinuxConsole(number, fd, lock_fd);
  });
}

std::optional<std::pair<LinuxConsole, LinuxConsole>> LinuxConsole::OpenNeighbours() {
  using Pair = std::pair<LinuxConsole, LinuxConsole>;
  return FirstFree([](int number, bool& unusable) -> std::optional<Pair> {
    if (number == kFirstPoolConsole) return std::nullopt;
    int fd[2] = {-1, -1};
    int lock_fd[2] = {-1, -1};
    Claim upper = TryClaim(number, fd[1], lock_fd[1]);
    if (upper != Claim::kTaken) {
      unusable = upper == Claim::kUnusable;
      return std::nullopt;
    }
    Claim lower = TryClaim(number - 1, fd[0], lock_fd[0]);
    if (lower != Claim::kTaken) {
      ::close(fd[1]);
      ::close(lock_fd[1]);
      unusable = lower == Claim::kUnusable;
      return std::nullopt;
    }
    return Pair(LinuxConsole(number - 1, fd[0], lock_fd[0]),
                LinuxConsole(number, fd[1], lock_fd[1]));
  });
}

namespace {
std::string shown_failure;  // why the last ShownConsole::Take failed
constexpr int kShownConsoleSlot = 0;
constexpr Timeout kShownConsoleLockWait =
    std::chrono::minutes(2);  // another run's whole switching test

}  // namespace

std::optional<ShownConsole> ShownConsole::Take() {
  vt_stat state{};
  if (VtStateOf(state) != 0) {
    shown_failure = std::string("VT_GETSTATE on /dev/tty0: ") + std::strerror(errno);
    return std::nullopt;
  }
  auto until = Clock::now() + kShownConsoleLockWait;
  int lock_fd = -1;
  while ((lock_fd = LockSlot(kShownConsoleSlot)) < 0) {
    if (errno != EAGAIN && errno != EACCES) {
      shown_failure = std::string(kLockNode) + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (Clock::now() >= until) {
      shown_failure = "the shown console stays locked by another test run";
      return std::nullopt;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Noted only under the lock: another run may have had its console shown until now.
  if (VtStateOf(state) != 0) {
    shown_failure = std::string("VT_GETSTATE on /dev/tty0: ") + std::strerror(errno);
    ::close(lock_fd);
    return std::nullopt;
  }
  return ShownConsole(state.v_active, lock_fd);
}

std::string ShownConsole::Unavailable() {
  return "the shown console cannot be taken: " + shown_failure;
}

ShownConsole::ShownConsole(ShownConsole&& other) noexcept
    : saved_(other.saved_), lock_fd_(other.lock_fd_) {
  // Marks the source as empty, so its destructor neither switches consoles nor releases the lock.
  other.lock_fd_ = -1;
}

// The screen is given back before the lock is released; otherwise the next holder could note this
// test's console as the one to restore. Failures are reported through gtest because a destructor
// must not throw.
ShownConsole::~ShownConsole() {
  if (lock_fd_ < 0) return;
  if (Active() != saved_) {
    if (!Activate(saved_)) {
      ADD_FAILURE() << "VT_ACTIVATE " << saved_
                    << " to give the screen back: " << std::strerror(errno);
    } else {
      EXPECT_TRUE(WaitUntilActive(saved_)) << "the machine's console was not given back";
    }
  }
  ::close(lock_fd_);
}

int ShownConsole::Active() const { return ActiveConsole(); }

// Only asks for the switch, which may complete later or wait for a program to let go;
// WaitUntilActive tells when it is done.
bool ShownConsole::Activate(int number) const {
  int fd = ::open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  int result = ::ioctl(fd, VT_ACTIVATE, number);
  // close may overwrite errno, which callers print when this returns false.
  int saved_errno = errno;
  ::close(fd);
  errno = saved_errno;
  return result == 0;
}

// VT_WAITACTIVE could block for ever on a switch that never completes; the state is
// asked instead until a bound that only such a hang reaches.
testing::AssertionResult ShownConsole::WaitUntilActive(int number, Timeout timeout) const {
  auto until = Clock::now() + timeout;
  for (;;) {
    // The state is read before the deadline is checked, so even a zero timeout gets one real look.
    int active = Active();
    if (active == number) return testing::AssertionSuccess();
    if (Clock::now() >= until) {
      return testing::AssertionFailure()
             << "tty" << number << " not shown: tty" << active << " still is";
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string LinuxConsole::Unavailable() { return "no virtual console to test on: " + last_failure; }

LinuxConsole::LinuxConsole(int number, int fd, int lock_fd)
    : number_(number), fd_(fd), lock_fd_(lock_fd) {
  Reset();
  kb_mode_ = KeyboardMode();
  termios_ = Termios();
}

LinuxConsole::LinuxConsole(LinuxConsole&& other) noexcept
    : number_(other.number_),
      fd_(other.fd_),
      lock_fd_(other.lock_fd_),
      kb_mode_(other.kb_mode_),
      termios_(other.termios_),
      pid_(other.pid_),
      job_(other.job_),
      hold_fd_(other.hold_fd_),
      status_(other.status_),
      printer_(other.printer_) {
  other.fd_ = -1;
  other.lock_fd_ = -1;
  other.pid_ = -1;
  other.job_ = -1;
  other.hold_fd_ = -1;
}

LinuxConsole::~LinuxConsole() {
  if (fd_ < 0) return;
  if (pid_ > 0 && !status_) {
    if (job_ > 0) ::kill(job_, SIGKILL);
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (hold_fd_ >= 0) ::close(hold_fd_);
  try {
    Reset();
  } catch (const std::exception& failure) {
    // A console that cannot be taken over any more is reset by the next Open.
    std::fprintf(stderr, "tty%d not reset: %s\n", number_, failure.what());
  }
  ::close(fd_);
  ::close(lock_fd_);
}

// Whatever the last program on it did: text keyboard, automatic switching, lights that
// follow the lock keys, the locks off, default terminal modes, an empty input queue, a clear
// screen.
void LinuxConsole::Reset() {
  // Replaces a hung up descriptor first; the calls below use fd_ directly and ignore their
  // results.
  Control();
  ::ioctl(fd_, KDSKBMODE, K_UNICODE);
  vt_mode automatic{};
  automatic.mode = VT_AUTO;
  ::ioctl(fd_, VT_SETMODE, &automatic);
  ::ioctl(fd_, KDSETLED, 0xFF);
  ::ioctl(fd_, KDSKBLED, 0);
  SetDefaultModes(fd_);
  // Drops keys the last program never read, which the next one would otherwise take as its own.
  tcflush(fd_, TCIFLUSH);
  static constexpr std::string_view kClear = "\033c\033[0m\033[H\033[2J";
  [[maybe_unused]] ssize_t n = ::write(fd_, kClear.data(), kClear.size());
  tcdrain(fd_);
}

namespace {

// In the forked session leader, before the exec: forks again and returns in the job,
// which leads a process group of its own, the console's foreground one; the leader tells
// the test its pid, reaps it, stays until the test closes `hold`, and then ends as the
// job ended. Only system calls (the test is past fork).
void LeadTheJob(int tell, int hold) {
  const pid_t job = ::fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    return;
  }
  ::setpgid(job, job);
  [[maybe_unused]] ssize_t told = ::write(tell, &job, sizeof job);
  int status = 0;
  while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  char byte = 0;
  while (::read(hold, &byte, 1) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

void LinuxConsole::Start(const std::vector<std::string>& argv, const Env& env,
                         const Options& options) {
  std::vector<std::string> entries = ChildEnvironment("linux", env, options.frozen_clock);
  printer_ = options.printer;
  std::string path = DevicePath("tty", number_);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::array<int, 2> job_pipe{-1, -1};   // the leader tells the job's pid
  std::array<int, 2> hold_pipe{-1, -1};  // the leader stays until its end closes
  if (options.job_control &&
      (::pipe2(job_pipe.data(), O_CLOEXEC) != 0 || ::pipe2(hold_pipe.data(), O_CLOEXEC) != 0))
    ThrowErrno("pipe2");
  pid_ = ::fork();
  if (pid_ < 0) ThrowErrno("fork");
  if (pid_ == 0) {
    ::setsid();
    int tty = ::open(path.c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 1) != 0) _exit(126);
    for (int target = 0; target <= 2; ++target) ::dup2(tty, target);
    if (tty > 2) ::close(tty);
    ::signal(SIGPIPE, SIG_DFL);
    const rlimit no_core{0, 0};  // a crash a test causes leaves no core file behind
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.job_control) {
      ::close(job_pipe[0]);
      ::close(hold_pipe[1]);
      LeadTheJob(job_pipe[1], hold_pipe[0]);
    }
    ::execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (!options.job_control) return;
  ::close(job_pipe[1]);
  ::close(hold_pipe[0]);
  hold_fd_ = hold_pipe[1];
  if (::read(job_pipe[0], &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) job_ = -1;
  ::close(job_pipe[0]);
  if (job_ <= 0) throw std::runtime_error("the session leader started no job");
}

testing::AssertionResult LinuxConsole::WaitForProgramEnd(Timeout timeout) {
  const auto until = Clock::now() + timeout;
  // The leader reaps its job at once: then the pid is gone.
  while (job_ > 0 ? ::kill(job_, 0) == 0 : !WaitForExit(Timeout(0))) {
    if (Clock::now() >= until) return testing::AssertionFailure() << "the program still runs";
    std::this_thread::sleep_for(kPollInterval);
  }
  return testing::AssertionSuccess();
}

// A hangup can fall between Control's check and the push, which then fails with EIO; the second
// attempt calls Control again for a fresh descriptor. Other errors, or a second failure, throw.
void LinuxConsole::Push(std::string_view bytes) {
  for (char byte : bytes) {
    // A program that ends on the key's make hangs the console up before its break is pushed.
    if (::ioctl(Control(), TIOCSTI, &byte) != 0 &&
        (errno != EIO || ::ioctl(Control(), TIOCSTI, &byte) != 0)) {
      ThrowErrno("TIOCSTI");
    }
  }
}

PcScreen LinuxConsole::Read() const {
  std::string path = DevicePath("vcsa", number_);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("open " + path);
  // The device gives four header bytes (rows, columns, cursor column, cursor row), then a
  // character and an attribute byte for each cell: 4 + 25 * 80 * 2 = 4004 bytes for a PC screen.
  std::array<std::uint8_t, 4 + kPcRows * kPcCols * 2> bytes{};
  ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (n < 4) ThrowErrno("read " + path);
  PcScreen screen;
  int rows = bytes[0];
  int cols = bytes[1];
  // The device counts the cursor from 0, PcScreen from 1.
  screen.cursor_col = bytes[2] + 1;
  screen.cursor_row = bytes[3] + 1;
  for (int row = 0; row < std::min(rows, kPcRows); ++row) {
    for (int col = 0; col < std::min(cols, kPcCols); ++col) {
      // The stride is the console's own width, not 80: on a 100-column console the second row
      // starts at byte 4 + 2 * 100 = 204. Cells outside the console or past the bytes read keep
      // PcCell's default blank.
      std::size_t at = 4 + 2 * static_cast<std::size_t>(row * cols + col);
      if (at + 1 >= static_cast<std::size_t>(n)) break;
      screen.at(row + 1, col + 1) = PcCell{bytes[at], bytes[at + 1]};
    }
  }
  return screen;
}

testing::AssertionResult LinuxConsole::WaitFor(const std::function<bool(const PcScreen&)>& done,
                                               std::string_view what, Timeout timeout) {
  auto until = Clock::now() + timeout;
  for (;;) {
    if (printer_) printer_->Pump();
    // The condition is judged before the deadline, so it runs at least once, and a timeout dumps
    // the very screen it last rejected.
    PcScreen screen = Read();
    if (done(screen)) return testing::AssertionSuccess();
    if (Clock::now() >= until) {
      return testing::AssertionFailure()
             << "timed out waiting for " << what << " on tty" << number_ << "\n"
             << screen.Dump();
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

testing::AssertionResult LinuxConsole::WaitForScreen(const PcScreen& expected, bool with_cursor,
                                                     Timeout timeout) {
  auto result =
      WaitFor([&](const PcScreen& s) { return Differences(expected, s, with_cursor).empty(); },
              "the expected screen", timeout);
  // The differences come from a new read, so they can be later than the screen WaitFor dumped.
  if (!result)
    result << "differences:\n"
           << Differences(expected, Read(), with_cursor) << "expected:\n"
           << expected.Dump();
  return result;
}

void LinuxConsole::Reap(bool block) {
  // A child can be waited for only once; the stored status answers from then on.
  if (pid_ <= 0 || status_) return;
  int raw = 0;
  pid_t got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  // Without blocking, 0 means the child still runs; status_ then stays empty and the caller polls
  // again.
  if (got != pid_) return;
  // waitpid was not asked to report stops, so an end that is not an exit is a death by signal.
  status_ = WIFEXITED(raw) ? ExitStatus::Code(WEXITSTATUS(raw)) : ExitStatus::Signal(WTERMSIG(raw));
}

std::optional<ExitStatus> LinuxConsole::WaitForExit(Timeout timeout) {
  if (hold_fd_ >= 0) ::close(std::exchange(hold_fd_, -1));
  auto until = Clock::now() + timeout;
  for (;;) {
    if (printer_) printer_->Pump();
    Reap(false);
    if (status_ || Clock::now() >= until) return status_;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void LinuxConsole::Signal(int sig) {
  if (pid_ > 0 && !status_) ::kill(job_ > 0 ? job_ : pid_, sig);
}

// When the program on it was the session's leader, its end hung the console up for
// every descriptor open on it: a fresh one is opened.
int LinuxConsole::Control() const {
  int mode = 0;
  // Serves as a probe: a hung up descriptor fails this request although its number is still open.
  if (::ioctl(fd_, KDGKBMODE, &mode) == 0) return fd_;
  std::string path = DevicePath("tty", number_);
  int fresh = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The fresh console is then duplicated onto the old number, so fd_ never changes and a value
  // handed out by fd() keeps working; this also lets the method be const.
  if (fresh < 0) ThrowErrno("open " + path);
  ::dup2(fresh, fd_);
  ::close(fresh);
  return fd_;
}

int LinuxConsole::KeyboardMode() const {
  Control();
  int mode = -1;
  ::ioctl(fd_, KDGKBMODE, &mode);
  return mode;
}

int LinuxConsole::SwitchingMode() const {
  vt_mode mode{};
  ::ioctl(Control(), VT_GETMODE, &mode);
  return mode.mode;
}

int LinuxConsole::Lights() const {
  char lights = 0;
  ::ioctl(Control(), KDGETLED, &lights);
  return lights;
}

int LinuxConsole::Locks() const {
  char locks = 0;
  ::ioctl(Control(), KDGKBLED, &locks);
  // The low three bits are the current locks; the kernel keeps the default locks in the higher
  // bits, so 0x22 is read as 0x02.
  return locks & 0x07;
}

void LinuxConsole::Write(std::string_view bytes) {
  if (::write(Control(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    ThrowErrno("write");
  // Waits until the console has taken the output, so that a following Read can see it.
  tcdrain(fd_);
}

termios LinuxConsole::Termios() const {
  Control();
  termios modes{};
  tcgetattr(fd_, &modes);
  return modes;
}

}  // namespace e2e
