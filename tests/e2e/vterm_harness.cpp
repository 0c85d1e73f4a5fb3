/*
 * Runs a program under a pseudo-terminal and lets a test type to it, look at its screen and wait
 * for it to end. Start builds the environment, pipes and files, then forks; the child takes the
 * pty's slave side as its terminal, while the harness keeps only the master. Control then passes
 * through Pump, a single poll step that reads output into both the raw byte log and the emulated
 * screen, sends queued keys and query replies, reaps the child and drains an optional printer pty.
 * Send and the WaitFor family repeat Pump until a condition or deadline, so the screen moves on
 * only while one of them runs. Start comes first, once per Terminal, since it creates the screen
 * the queries read.
 */
#include "vterm_harness.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Without a pidfd the child's end is noticed by looking this often.
constexpr Timeout kReapCheckInterval{20};

// Reads errno on entry, so it has to follow the failing call directly, with nothing between that
// could change errno.
[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Resetting to -1 makes a second call harmless and marks the descriptor as absent for the code
// that tests for >= 0.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The read loops below stop on EAGAIN, so a blocking master would hang them once the waiting
// output is used up.
void MakeNonBlockingAndCloseOnExec(int fd) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) < 0)
    ThrowErrno("fcntl");
}

int RemainingMs(Clock::time_point until) {
  // Rounded up: with 0.3 ms left this gives 1, not 0, so callers do not spin on zero-length polls
  // just before the deadline. A deadline already past gives 0, which makes poll look once without
  // waiting.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void SetVariable(std::map<std::string, std::string>& vars, const std::string& name,
                 const std::optional<std::string>& value) {
  // An empty optional removes the variable; an optional holding an empty string keeps it, set to
  // nothing.
  if (value)
    vars[name] = *value;
  else
    vars.erase(name);
}

// Appends to a list-valued variable (LD_PRELOAD, ASAN_OPTIONS) without losing what is there.
void AppendToList(std::map<std::string, std::string>& vars, const std::string& name,
                  const std::string& item, char separator) {
  // operator[] creates a missing variable as an empty string, which then becomes the item alone
  // without a leading separator.
  std::string& value = vars[name];
  value = value.empty() ? item : value + separator + item;
}

// Builds the null-terminated array that exec expects. The pointers lead into the given strings,
// which must outlive the result and stay unmodified.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// ---------------------------------------------------------------- values

std::string Escaped(std::string_view bytes) {
  std::ostringstream out;
  for (const char c : bytes) {
    // Through unsigned char, so that bytes from 0x80 up compare as large values and print as two
    // hex digits instead of a sign-extended int. ESC becomes \e, a newline \x0a and byte 0xc3
    // \xc3; a backslash in the input is passed through as it is.
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b)
      out << "\\e";
    else if (b < 0x20 || b >= 0x7f)
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int{b} << std::dec;
    else
      out << b;
  }
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.exited) return out << "exit code " << status.code;
  return out << "killed by signal " << status.signal << " (" << strsignal(status.signal) << ")";
}

// True only when line editing, echo and signal keys are all off; one of them left on is enough for
// false.
bool IsRaw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// Compares the four flag words and the control characters, and lists every difference instead of
// stopping at the first. Line speeds are not compared.
testing::AssertionResult SameTermios(const termios& expected, const termios& actual) {
  std::ostringstream diff;
  diff << std::hex;
  auto flag = [&](const char* name, tcflag_t e, tcflag_t a) {
    // The exclusive-or shows which bits changed: expected 0x5 and actual 0x1 give bits 0x4.
    if (e != a)
      diff << "\n  " << name << ": expected 0x" << e << ", actual 0x" << a << " (bits 0x" << (e ^ a)
           << ")";
  };
  flag("c_iflag", expected.c_iflag, actual.c_iflag);
  flag("c_oflag", expected.c_oflag, actual.c_oflag);
  flag("c_cflag", expected.c_cflag, actual.c_cflag);
  flag("c_lflag", expected.c_lflag, actual.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i)
    if (expected.c_cc[i] != actual.c_cc[i])
      diff << "\n  c_cc[" << std::dec << i << "]: expected 0x" << std::hex << int{expected.c_cc[i]}
           << ", actual 0x" << int{actual.c_cc[i]};
  if (diff.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal modes differ:" << diff.str();
}

// ---------------------------------------------------------------- printer

PrinterPty::PrinterPty() {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) < 0) ThrowErrno("openpty (printer)");
  MakeNonBlockingAndCloseOnExec(master_);
  // The slave stays open here for the object's lifetime. Without it, reading the master after a
  // program had closed the printer would fail with EIO, and Termios would have nothing to query.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  std::array<char, 128> name{};
  if (ptsname_r(master_, name.data(), name.size()) != 0) ThrowErrno("ptsname_r");
  path_ = name.data();
}

PrinterPty::~PrinterPty() {
  CloseFd(master_);
  CloseFd(slave_);
}

// Moves what is waiting into bytes_ without blocking; bytes_ only grows, so counts passed to
// WaitForBytes are totals since construction.
void PrinterPty::Pump() {
  std::array<char, 4096> buffer{};
  for (;;) {
    ssize_t n = read(master_, buffer.data(), buffer.size());
    if (n <= 0) return;  // EAGAIN: nothing more waiting
    bytes_.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

const std::string& PrinterPty::Bytes() {
  Pump();
  return bytes_;
}

testing::AssertionResult PrinterPty::WaitForBytes(std::size_t count, Timeout timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    Pump();
    // Tested before polling, so bytes that have already arrived succeed even with a zero timeout.
    // More than `count` bytes also succeed.
    if (bytes_.size() >= count) return testing::AssertionSuccess();
    pollfd fd{master_, POLLIN, 0};
    // Only a timeout, result 0, is a failure here; an interrupted poll goes round again with the
    // time that remains.
    if (poll(&fd, 1, RemainingMs(until)) == 0)
      return testing::AssertionFailure() << "printer: waited for " << count << " bytes, got "
                                         << bytes_.size() << ": \"" << Escaped(bytes_) << "\"";
  }
}

// Shows the modes as the program under test left them, since the settings belong to the terminal
// and not to the descriptor that changed them.
termios PrinterPty::Termios() const {
  termios modes{};
  if (tcgetattr(slave_, &modes) < 0) ThrowErrno("tcgetattr (printer)");
  return modes;
}

// ---------------------------------------------------------------- terminal

Terminal::Terminal() {
  // A write to the stdin pipe of a child that has gone must fail, not end the test.
  std::signal(SIGPIPE, SIG_IGN);
}

Terminal::~Terminal() {
  if (Running()) {
    kill(pid_, SIGKILL);
    // Waits for the killed child so that no zombie stays behind in the test process.
    Reap(true);
  }
  CloseFd(master_);
  CloseFd(pidfd_);
  CloseFd(stdin_pipe_);
  if (!stdout_path_.empty()) unlink(stdout_path_.c_str());
}

std::vector<std::string> ChildEnvironment(std::string_view term, const Env& env,
                                          const std::string& frozen_clock) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // Splits at the first '=', so a value may contain further ones: A=b=c gives name A and value
    // b=c. Entries without '=' are dropped.
    auto eq = entry.find('=');
    if (eq != std::string_view::npos)
      vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  // Whatever terminal the tests run in, the child sees the same one.
  for (const char* name : {"COLORTERM", "NO_COLOR", "TMUX", "STY", "LINES", "COLUMNS"})
    vars.erase(name);
  vars["TERM"] = std::string(term);
  vars["LC_ALL"] = "C.UTF-8";
  if (!frozen_clock.empty()) {
    AppendToList(vars, "LD_PRELOAD", kFakeTimeLibrary, ':');
    vars["FAKETIME"] = frozen_clock;
    // Leaves the monotonic clock running, so timeouts inside the child still elapse while its wall
    // clock is faked.
    vars["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    vars["TZ"] = "UTC";
    // A sanitizer runtime insists on being loaded first; the preload comes earlier.
    AppendToList(vars, "ASAN_OPTIONS", "verify_asan_link_order=0", ':');
  }
  // The test's own settings come last and win over everything above, TERM and LC_ALL included.
  // They replace a value instead of extending it, so an LD_PRELOAD given here drops the library
  // added for a frozen clock.
  for (const auto& [name, value] : env) SetVariable(vars, name, value);

  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
  return entries;
}

namespace {

// In the forked child, before the exec: forks again and returns in the grandchild, which
// leads a process group of its own, made the terminal's foreground one; the child waits
// for it and ends as it ended. Only system calls (the harness is past fork).
void RunAsJob() {
  const pid_t job = fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    // Set by both the job and its parent, because either may run first after the fork; whichever
    // call comes second changes nothing.
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
    // Goes through standard error because input and output may have been redirected or closed by
    // now, while descriptor 2 is still the terminal.
    tcsetpgrp(STDERR_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    return;
  }
  setpgid(job, job);
  int status = 0;
  // Without WUNTRACED a stopped job does not end this wait, so a test can stop and continue the
  // job while the parent stays put.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // Dies by the same signal, so the harness sees "killed by signal" and not an ordinary exit
    // code. The default action is restored first because the signal may have been set to ignored
    // for the job.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The child's standard input: a pipe the test writes to (its end in `stdin_pipe`), a
// file, or the terminal (-1).
int ChildStdin(const Options& options, int& stdin_pipe) {
  // Bytes take precedence over a file when both are given. Close-on-exec keeps the program from
  // inheriting the pipe's write end, which would stop it from ever seeing end of file on its own
  // input.
  if (options.stdin_bytes) {
    std::array<int, 2> pipe_fds{};
    if (pipe2(pipe_fds.data(), O_CLOEXEC) < 0) ThrowErrno("pipe2");
    stdin_pipe = pipe_fds[1];
    return pipe_fds[0];
  }
  if (options.stdin_file.empty()) return -1;
  const int fd = open(options.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("open " + options.stdin_file);
  return fd;
}

// The child's standard output: a file that captures it (its name in `stdout_path`), a
// given file, a pipe nobody reads, or the terminal (-1).
int ChildStdout(const Options& options, std::string& stdout_path) {
  // The order of the tests is the precedence: capture, then a given file, then the closed pipe,
  // then the terminal.
  if (options.capture_stdout) {
    std::string path = "/tmp/e2e-stdout-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) ThrowErrno("mkostemp");
    // mkostemp has replaced the X's in `path` by now. The name is stored only after success, so
    // the destructor unlinks only a file that was created.
    stdout_path = path;
    return fd;
  }
  if (!options.stdout_file.empty()) {
    // Opened without O_CREAT or O_TRUNC: the file has to exist, and writing starts at its
    // beginning over the old content.
    const int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) ThrowErrno("open " + options.stdout_file);
    return fd;
  }
  if (!options.stdout_to_closed_pipe) return -1;
  std::array<int, 2> pipe_fds{};
  if (pipe2(pipe_fds.data(), O_CLOEXEC) < 0) ThrowErrno("pipe2");
  // With the read end gone, a write by the child raises SIGPIPE, or fails with EPIPE if that
  // signal is ignored.
  close(pipe_fds[0]);
  return pipe_fds[1];
}

struct ChildFds {
  int slave;
  int in;   // -1: the terminal
  int out;  // -1: the terminal
};

// In the child, after fork: only system calls.
[[noreturn]] void ExecChild(ChildFds fds, const Options& options, char** args, char** env) {
  // Must come before TIOCSCTTY: only a session leader without a controlling terminal can acquire
  // one.
  setsid();
  ioctl(fds.slave, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) dup2(fds.slave, fd);
  if (fds.slave > 2) close(fds.slave);
  // Redirections come after the terminal has been put on 0 to 2, and the closing options after the
  // redirections, so that closing wins. dup2 copies do not carry close-on-exec and therefore
  // survive the exec.
  if (fds.in >= 0) dup2(fds.in, STDIN_FILENO);
  if (fds.out >= 0) dup2(fds.out, STDOUT_FILENO);
  if (options.close_stdin) close(STDIN_FILENO);
  if (options.close_stdout) close(STDOUT_FILENO);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Ignored signals stay ignored across exec. Without this reset the child would inherit the
  // harness's ignored SIGPIPE and whatever the test runner had set.
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  for (const int sig : options.ignored_signals) signal(sig, SIG_IGN);
  // What follows runs in the job itself. Pending signals have to be raised after this fork,
  // because a forked process starts with none pending.
  if (options.job_control) RunAsJob();
  sigset_t pending;
  sigemptyset(&pending);
  for (const int sig : options.pending_signals) sigaddset(&pending, sig);
  // Blocked first and sent second, so the signals stay pending. Both the mask and the pending set
  // survive exec, and the program starts with the signals waiting for it.
  sigprocmask(SIG_BLOCK, &pending, nullptr);
  for (const int sig : options.pending_signals) kill(getpid(), sig);
  // Under a limit on descriptors the count must be the program's own: nothing inherited
  // (a test runner's pipes) may take a slot.
  if (!options.limits.empty()) close_range(3, ~0U, 0);
  for (const auto& [resource, value] : options.limits) {
    // Soft and hard limit are set alike, so an unprivileged program cannot raise its limit again.
    const rlimit limit{value, value};
    setrlimit(static_cast<__rlimit_resource>(resource), &limit);
  }
  execvpe(args[0], args, env);
  // Reached only when the exec fails; the test then sees exit code 127, as a shell reports for a
  // command it cannot find.
  _exit(127);
}

}  // namespace

void Terminal::Start(const std::vector<std::string>& argv, const Env& env, const Options& options) {
  if (pid_ > 0) throw std::logic_error("Terminal::Start called twice");
  if (argv.empty()) throw std::invalid_argument("Terminal::Start: empty argv");
  rows_ = options.rows;
  cols_ = options.cols;
  printer_ = options.printer;

  // Has to exist before output is read, because ReadMaster feeds it directly.
  screen_ = std::make_unique<emulator::Screen>(rows_, cols_);

  StartChild(argv, ChildEnvironment("xterm-256color", env, options.frozen_clock), options);
}

void Terminal::StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const Options& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  // The size is given at creation, so the child's first size query already has the right answer
  // and no resize signal is needed.
  if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) ThrowErrno("openpty");
  MakeNonBlockingAndCloseOnExec(master_);
  if (options.extra_input_modes != 0) {
    termios modes{};
    if (tcgetattr(slave, &modes) < 0) ThrowErrno("tcgetattr");
    modes.c_iflag |= options.extra_input_modes;
    if (tcsetattr(slave, TCSANOW, &modes) < 0) ThrowErrno("tcsetattr");
  }
  // Taken after the extra modes are applied, so a later comparison with the starting modes counts
  // them as part of the original state.
  if (tcgetattr(slave, &termios_at_start_) < 0) ThrowErrno("tcgetattr");

  const int child_stdin = ChildStdin(options, stdin_pipe_);
  const int child_stdout = ChildStdout(options, stdout_path_);

  // Everything the child needs is built before fork: after it, only system calls.
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = env;
  // These arrays point into `args` and `vars`, which must not change between here and the fork.
  std::vector<char*> arg_pointers = CStrings(args);
  std::vector<char*> env_pointers = CStrings(vars);

  pid_ = fork();
  if (pid_ < 0) ThrowErrno("fork");
  if (pid_ == 0) {
    ExecChild({slave, child_stdin, child_stdout}, options, arg_pointers.data(),
              env_pointers.data());
  }
  // As long as the harness held a slave descriptor, the master would never report a hang-up, and
  // hung_up_ would stay false after the child's end.
  close(slave);
  // The harness must not keep the read end of the stdin pipe, or writes after the child's end
  // would fill the pipe instead of failing with EPIPE.
  if (child_stdin >= 0) close(child_stdin);
  if (child_stdout >= 0) close(child_stdout);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));  // -1: fall back to looking

  if (options.stdin_bytes) {
    WriteStdin(*options.stdin_bytes);
    if (!options.keep_stdin_open) CloseStdin();
  }
}

void Terminal::WriteStdin(std::string_view bytes) {
  while (!bytes.empty() && stdin_pipe_ >= 0) {
    // A write may take only part of the data, so the loop goes on with the rest. When the pipe has
    // been closed by CloseStdin, the loop does not run and the bytes are dropped.
    ssize_t n = write(stdin_pipe_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("write to the child's standard input");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Terminal::CloseStdin() { CloseFd(stdin_pipe_); }

// Waits for at most `until` for output, writability (when keys are waiting),
// the child's end or printer bytes, and handles what came. False: nothing
// came before the deadline, or there is nothing left to wait for.
bool Terminal::Pump(Clock::time_point until) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  // Entries are added only when they apply, so their positions vary; -1 means not polled this
  // time. With the master hung up and a printer attached, the printer may sit at index 0.
  int master_slot = -1, pid_slot = -1, printer_slot = -1;
  // A hung-up master would make poll return at once every time, turning the wait into a busy loop;
  // the same holds for the pidfd of a child that has already been reaped.
  if (!hung_up_) {
    master_slot = static_cast<int>(count);
    fds[count++] = {master_, static_cast<short>(POLLIN | (to_master_.empty() ? 0 : POLLOUT)), 0};
  }
  if (pidfd_ >= 0 && !status_) {
    pid_slot = static_cast<int>(count);
    fds[count++] = {pidfd_, POLLIN, 0};
  }
  if (printer_) {
    printer_slot = static_cast<int>(count);
    fds[count++] = {printer_->MasterFd(), POLLIN, 0};
  }
  const bool must_look_for_end = pidfd_ < 0 && Running();
  if (count == 0 && !must_look_for_end) return false;

  int wait_ms = RemainingMs(until);
  // Without a pidfd no descriptor signals the child's end, so a wait of 500 ms is cut into steps
  // of at most 20 ms with a look after each.
  if (must_look_for_end) wait_ms = std::min(wait_ms, static_cast<int>(kReapCheckInterval.count()));
  int ready = poll(fds.data(), count, wait_ms);
  // An interrupted poll counts as progress, so the caller checks its condition and tries again;
  // other errors end the wait.
  if (ready < 0) return errno == EINTR;
  if (must_look_for_end) Reap(false);
  // The end of a short step is not the caller's deadline: true sends the caller round again until
  // `until` has really passed.
  if (ready == 0) return must_look_for_end && Clock::now() < until;

  if (master_slot >= 0) {
    short events = fds[static_cast<std::size_t>(master_slot)].revents;
    // A hang-up is also handled by reading, because output may still be buffered ahead of it.
    if (events & (POLLIN | POLLHUP | POLLERR)) ReadMaster();
    if ((events & POLLOUT) && !hung_up_) WriteMaster();
  }
  if (pid_slot >= 0 && fds[static_cast<std::size_t>(pid_slot)].revents) Reap(false);
  if (printer_slot >= 0 && fds[static_cast<std::size_t>(printer_slot)].revents) printer_->Pump();
  return true;
}

void Terminal::ReadMaster() {
  std::array<char, 4096> buffer{};
  for (;;) {
    ssize_t n = read(master_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {  // EIO: every slave descriptor is closed and all output read
      hung_up_ = true;
      // Nobody is left to read these bytes, and Send would otherwise wait for the queue to empty.
      to_master_.clear();
      return;
    }
    // Kept whole beside the screen, since DecMode and Dump need the original bytes and not their
    // effect.
    raw_.append(buffer.data(), static_cast<std::size_t>(n));
    screen_->Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    // Only queued here; Pump asks for POLLOUT while the queue is not empty and sends them on a
    // later round.
    to_master_ +=
        screen_->TakeReplies();  // to the child's queries (device attributes, cursor position)
  }
}

void Terminal::WriteMaster() {
  while (!to_master_.empty()) {
    ssize_t n = write(master_, to_master_.data(), to_master_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0) {
      to_master_.clear();
      return;
    }
    to_master_.erase(0, static_cast<std::size_t>(n));
  }
}

void Terminal::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int raw_status = 0;
  pid_t done = waitpid(pid_, &raw_status, block ? 0 : WNOHANG);
  // Covers 0, the child still running under WNOHANG, as well as an error; status_ stays empty in
  // both cases.
  if (done != pid_) return;
  status_ = WIFEXITED(raw_status) ? ExitStatus::Code(WEXITSTATUS(raw_status))
                                  : ExitStatus::Signal(WTERMSIG(raw_status));
  CloseFd(pidfd_);
}

void Terminal::Send(std::string_view bytes) {
  if (hung_up_) {
    ADD_FAILURE() << "Send(\"" << Escaped(bytes) << "\"): the terminal is closed\n" << Dump();
    return;
  }
  // Goes behind replies that are still queued, so the child receives everything in the order it
  // was produced.
  to_master_.append(bytes);
  WriteMaster();
  const auto until = Clock::now() + kDefaultTimeout;
  while (!to_master_.empty() && !hung_up_)
    if (!Pump(until)) {
      ADD_FAILURE() << "Send(\"" << Escaped(bytes) << "\"): the child does not read its input\n"
                    << Dump();
      return;
    }
}

testing::AssertionResult Terminal::WaitFor(const std::function<bool()>& done, std::string_view what,
                                           Timeout timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    if (done()) return testing::AssertionSuccess();
    // Printer bytes may still be on their way after the child has gone.
    const bool nothing_can_change = hung_up_ && status_ && !printer_;
    if (nothing_can_change || !Pump(until)) {
      // A last look, because the condition may depend on something that changed during the final
      // wait.
      if (done()) return testing::AssertionSuccess();
      return testing::AssertionFailure()
             << "waited for " << what << ", but "
             << (nothing_can_change ? "the child ended" : "timed out") << "\n"
             << Dump();
    }
  }
}

testing::AssertionResult Terminal::WaitForText(int row, int col, std::string_view text,
                                               Timeout timeout) {
  std::ostringstream what;
  what << "\"" << text << "\" at row " << row << " column " << col;
  return WaitFor([&] { return RowFrom(row, col).starts_with(text); }, what.str(), timeout);
}

testing::AssertionResult Terminal::WaitForText(std::string_view text, Timeout timeout) {
  return WaitFor([&] { return Contains(text); }, "\"" + std::string(text) + "\" on the screen",
                 timeout);
}

std::optional<ExitStatus> Terminal::WaitForExit(Timeout timeout) {
  const auto until = Clock::now() + timeout;
  // Waits for the hang-up as well as the status, so the last output is on the screen when this
  // returns. At the deadline the status is returned if known, even when another process still
  // holds the terminal open; it is empty if the child still runs.
  while (!(status_ && hung_up_))
    if (!Pump(until)) break;
  if (printer_) printer_->Pump();
  return status_;
}

// ---------------------------------------------------------------- screen

std::string Terminal::RowFrom(int row, int col) const { return screen_->RowFrom(row, col); }

std::string Terminal::Row(int row) const { return screen_->Row(row); }

bool Terminal::Contains(std::string_view text) const {
  // Searches row by row, so text that wraps over a line end is not found.
  for (int r = 1; r <= rows_; ++r)
    if (Row(r).find(text) != std::string::npos) return true;
  return false;
}

Cell Terminal::Cell(int row, int col) const { return screen_->At(row, col); }

int Terminal::CursorRow() const { return screen_->CursorRow(); }

int Terminal::CursorCol() const { return screen_->CursorCol(); }

// Scans the whole raw output and lets the last setting win. After ESC[?1049;25h then ESC[?25l,
// mode 25 is false and mode 1049 true; a mode never mentioned gives an empty optional.
std::optional<bool> Terminal::DecMode(int n) const {
  std::optional<bool> last;
  for (std::size_t at = raw_.find("\033[?"); at != std::string::npos;
       at = raw_.find("\033[?", at + 1)) {
    std::size_t end = raw_.find_first_not_of("0123456789;", at + 3);
    // Skips sequences with another final byte, such as queries, and one that is cut off at the end
    // of the output so far.
    if (end == std::string::npos || (raw_[end] != 'h' && raw_[end] != 'l')) continue;
    std::istringstream params(raw_.substr(at + 3, end - at - 3));
    for (std::string param; std::getline(params, param, ';');)
      if (!param.empty() && std::stoi(param) == n) last = raw_[end] == 'h';
  }
  return last;
}

std::string Terminal::Dump() const {
  std::ostringstream out;
  out << "screen " << rows_ << "x" << cols_ << ", cursor at row " << CursorRow() << " column "
      << CursorCol() << (CursorVisible() ? " (visible)" : " (hidden)");
  if (status_) out << ", child " << *status_;
  out << "\n";
  for (int r = 1; r <= rows_; ++r) out << std::setw(3) << r << " |" << Row(r) << "|\n";
  constexpr std::size_t kTail = 160;
  std::string_view tail(raw_);
  if (tail.size() > kTail) tail = tail.substr(tail.size() - kTail);
  out << "last output bytes: \"" << Escaped(tail) << "\"\n";
  return out.str();
}

termios Terminal::Termios() const {
  termios modes{};
  // Asked through the master, which on Linux reports the modes of the slave side; the harness has
  // no slave descriptor left.
  if (tcgetattr(master_, &modes) < 0) ThrowErrno("tcgetattr");
  return modes;
}

// Reads the file from its start at every call, so it can be used while the child is still writing.
// Without capturing the path is empty and so is the result.
std::string Terminal::CapturedStdout() const {
  std::ifstream file(stdout_path_, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Leaves the master unread, unlike WaitForExit, so the child faces a terminal that nobody drains
// and can block once its buffer is full.
std::optional<ExitStatus> Terminal::WaitForExitUnread(Timeout timeout) {
  const auto until = Clock::now() + timeout;
  while (!status_) {
    const int wait_ms =
        pidfd_ >= 0 ? RemainingMs(until)
                    : std::min(RemainingMs(until), static_cast<int>(kReapCheckInterval.count()));
    pollfd end{pidfd_, POLLIN, 0};
    // With no pidfd the descriptor count is 0 and poll serves as a plain sleep of at most 20 ms.
    const int ready = poll(&end, pidfd_ >= 0 ? 1 : 0, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    Reap(false);
    // The deadline is checked after reaping, so a child that ends at the last moment still counts.
    if (!status_ && Clock::now() >= until) break;
  }
  return status_;
}

bool Terminal::ChildIsWriting() const {
  if (!Running()) return false;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return false;
  bool writing = false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream syscall(tasks + "/" + entry->d_name + "/syscall");
    long number = -1;
    // The first field is the number of the call a thread is blocked in. A thread that is executing
    // shows the word "running" instead, which fails to parse and is passed over. The descriptor
    // being written to is not looked at.
    if (syscall >> number && number == SYS_write) writing = true;
  }
  closedir(dir);
  return writing;
}

void Terminal::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The screen changes before the ioctl, whose SIGWINCH makes the child redraw, so the new output
  // meets a screen of the new size.
  screen_->Resize(rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) ThrowErrno("TIOCSWINSZ");
}

// Reaches only the process the harness forked. Under job control that is the waiting parent, and
// the program itself is reached through SignalForeground.
void Terminal::Signal(int sig) {
  if (Running()) kill(pid_, sig);
}

void Terminal::SignalForeground(int sig) {
  const pid_t group = tcgetpgrp(master_);
  // The check on `group` matters because of the negation: -1 from a failed tcgetpgrp would address
  // process 1, and 0 would address the harness's own group.
  if (Running() && group > 0) kill(-group, sig);
}

// Looks at the group's leader, whose process id equals the group id.
bool Terminal::ForegroundStopped() const {
  const pid_t group = tcgetpgrp(master_);
  std::ifstream stat("/proc/" + std::to_string(group) + "/stat");
  // The name is in parentheses and may hold blanks: the state follows the last ')'.
  std::string line;
  if (group <= 0 || !std::getline(stat, line)) return false;
  const std::size_t end = line.rfind(')');
  // For "42 (my app) T 1" the last ')' is followed by a blank and then the state, hence end + 2.
  // Searching from the right also copes with a name that contains ')'.
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

}  // namespace e2e
