#include "terminal/session/signal_thread.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#if !NUMINO_PORTABLE_POSIX
#include <sys/signalfd.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace terminal {
namespace {

// Every signal whose default action ends the process, but for the fault signals (their
// handlers are the terminal session's) and SIGPIPE (ignored: a closed terminal or printer
// is an error, not an end). The real-time ones are added at run time.
constexpr std::array kTerminatingSignals = {
    SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGALRM, SIGXCPU,
    SIGXFSZ, SIGPROF, SIGVTALRM, SIGUSR1, SIGUSR2,
#ifdef __linux__  // elsewhere SIGIO is ignored by default, and the others do not exist
    SIGPWR,  SIGIO,   SIGSTKFLT,
#endif
};
// Always taken: the job-control ones, and the console's switch signals (also when
// ignored at start: a console switch waits for their answer).
constexpr std::array kAlwaysTaken = {SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1, SIGUSR2};

using Action = void (*)();
std::array<std::atomic<Action>, NSIG> g_actions{};
std::array<bool, NSIG> g_ignored_at_start{};

using Gone = void (*)();
std::atomic<int> g_watched_fd{-1};
std::atomic<Gone> g_gone{nullptr};
std::atomic<int> g_handed_signal{0};  // a fault signal from outside, for the thread
static_assert(std::atomic<Action>::is_always_lock_free, "a crash handler clears actions");

template <typename Visit>
void ForEachTerminating(Visit visit) {
  for (const int sig : kTerminatingSignals) visit(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) visit(sig);
#endif
}

bool IsTerminating(int sig) {
  bool found = false;
  ForEachTerminating([&](int terminating) { found = found || sig == terminating; });
  return found;
}

bool IgnoredAtStart(int sig) {
  struct sigaction found = {};
  return ::sigaction(sig, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

// The signals this thread takes: a terminating signal ignored at start (a job started
// to survive it, as nohup and a non-interactive shell's background job do) is left out,
// and so stays ignored.
sigset_t TakenSignals() {
  sigset_t set;
  sigemptyset(&set);
  ForEachTerminating([&set](int sig) {
    g_ignored_at_start[static_cast<std::size_t>(sig)] = IgnoredAtStart(sig);
    if (!g_ignored_at_start[static_cast<std::size_t>(sig)]) sigaddset(&set, sig);
  });
  for (const int sig : kAlwaysTaken) sigaddset(&set, sig);
  return set;
}

[[noreturn]] void ThrowErrno(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

std::atomic<const WakeDescriptor*> g_watch_changed{nullptr};  // the living signal thread's

#if NUMINO_PORTABLE_POSIX

// No signalfd: the taken signals have a handler that writes their number to a pipe, and
// are unblocked in the signal thread alone, so that only it runs the handler.
std::atomic<int> g_signal_pipe_write{-1};
std::array<struct sigaction, NSIG> g_disposition_before{};

void WriteSignalNumber(int sig) {
  const int saved_errno = errno;
  const auto number = static_cast<unsigned char>(sig);
  const int fd = g_signal_pipe_write.load();
  if (fd >= 0) {
    while (::write(fd, &number, 1) < 0 && errno == EINTR) {
    }
  }
  errno = saved_errno;
}

struct sigaction HandlerAction() {
  struct sigaction action = {};
  action.sa_handler = WriteSignalNumber;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  return action;
}

int OpenSignalSource(const sigset_t& taken) {
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) ThrowErrno(errno, "pipe");
  for (const int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  g_signal_pipe_write.store(ends[1]);
  const struct sigaction action = HandlerAction();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&taken, sig) == 1) {
      ::sigaction(sig, &action, &g_disposition_before[static_cast<std::size_t>(sig)]);
    }
  }
  return ends[0];
}

void CloseSignalSource(int fd, const sigset_t& taken) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&taken, sig) == 1) {
      ::sigaction(sig, &g_disposition_before[static_cast<std::size_t>(sig)], nullptr);
    }
  }
  const int write_end = g_signal_pipe_write.exchange(-1);
  if (write_end >= 0) ::close(write_end);
  if (fd >= 0) ::close(fd);
}

void StartTakingSignals(const sigset_t& taken) { ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr); }

int ReadSignal(int fd) {
  unsigned char number = 0;
  return ::read(fd, &number, 1) == 1 ? number : 0;
}

#else

int OpenSignalSource(const sigset_t& taken) {
  const int fd = ::signalfd(-1, &taken, SFD_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, "signalfd");
  return fd;
}

void CloseSignalSource(int fd, const sigset_t&) {
  if (fd >= 0) ::close(fd);
}

void StartTakingSignals(const sigset_t&) {}

int ReadSignal(int fd) {
  signalfd_siginfo info{};
  const ssize_t got = ::read(fd, &info, sizeof info);
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

#endif

}  // namespace

void SetSignalAction(int sig, void (*action)()) {
  if (sig > 0 && sig < NSIG) g_actions[static_cast<std::size_t>(sig)].store(action);
}

bool HandToSignalThread(int sig) {
  const WakeDescriptor* changed = g_watch_changed.load();
  if (changed == nullptr) return false;
  int none = 0;
  g_handed_signal.compare_exchange_strong(none, sig);
  changed->Wake();
  return true;
}

void WatchForError(int fd, void (*gone)()) {
  g_gone.store(gone);
  g_watched_fd.store(fd);
  if (const WakeDescriptor* changed = g_watch_changed.load()) changed->Wake();
}

void RaiseWithDefaultAction(int sig) {
#if NUMINO_PORTABLE_POSIX
  // Taken here by the handler: its default action for the moment.
  struct sigaction usual = {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  struct sigaction handler = {};
  ::sigaction(sig, &usual, &handler);
  static_cast<void>(::raise(sig));
  ::sigaction(sig, &handler, nullptr);
#else
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  static_cast<void>(::raise(sig));  // waits, blocked, for the line below
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &just_this, nullptr);
#endif
}

SignalThread::SignalThread() : taken_(TakenSignals()) {
  ::pthread_sigmask(SIG_BLOCK, &taken_, &mask_before_);
  try {
    signal_fd_ = OpenSignalSource(taken_);
    thread_ = std::thread([this] {
      StartTakingSignals(taken_);
      Run();
    });
  } catch (...) {
    GiveBackSignals();
    throw;
  }
  g_watch_changed.store(&watch_changed_);
}

void SignalThread::GiveBackSignals() {
  CloseSignalSource(signal_fd_, taken_);
  signal_fd_ = -1;
  ::pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
}

SignalThread::~SignalThread() {
  Stop();
  g_watch_changed.store(nullptr);
  GiveBackSignals();
}

void SignalThread::SetEnding(Ending ending) {
  {
    const std::lock_guard lock(ending_mutex_);
    ending_ = std::move(ending);
  }
  ending_set_.notify_all();
}

void SignalThread::Stop() {
  {
    const std::lock_guard lock(ending_mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  ending_set_.notify_all();
  if (thread_.joinable()) {
    stop_.Wake();
    thread_.join();
  }
}

void SignalThread::Run() {
  for (;;) {
    const int watched = g_watched_fd.load();
    std::array<pollfd, 4> fds{{{signal_fd_, POLLIN, 0},
                               {stop_.fd(), POLLIN, 0},
                               {watch_changed_.fd(), POLLIN, 0},
                               {watched, 0, 0}}};  // no event asked: errors come anyway
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[2].revents != 0) {
      watch_changed_.Drain();
      if (const int handed = g_handed_signal.exchange(0); handed != 0) EndBy(handed);
    }
    if (watched >= 0 && fds[3].revents != 0) WatchedGone(watched);
    if (fds[0].revents != 0) TakeSignal();
  }
}

// Only if the watch has not changed meanwhile (a give-back ends it before it lets the
// far end go). What to watch next is `gone`'s to say: set here after it returned, the
// watch would come back after a give-back's clearing that came meanwhile, on a descriptor
// the give-back may have closed.
void SignalThread::WatchedGone(int watched) {
  int expected = watched;
  if (!g_watched_fd.compare_exchange_strong(expected, -1)) return;
  if (const Gone gone = g_gone.load()) gone();
}

void SignalThread::TakeSignal() {
  const int sig = ReadSignal(signal_fd_);
  if (sig <= 0 || sig >= NSIG) return;
  if (const Action action = g_actions[static_cast<std::size_t>(sig)].load()) {
    action();
    return;
  }
  if (IsTerminating(sig) && !g_ignored_at_start[static_cast<std::size_t>(sig)]) EndBy(sig);
}

// Never returns: the lock stays held, so that a normal end that comes meanwhile waits
// here for the signal to end the program.
void SignalThread::EndBy(int sig) {
  std::unique_lock lock(ending_mutex_);
  // Before the ending is set the program is still making what it would give back.
  ending_set_.wait(lock, [this] { return ending_ || stopped_; });
  lock.release();
  if (stopped_) {  // the normal end is past its last step: only the status is left
    ending_mutex_.unlock();
    return;
  }
  closing_.Raise();
  if (ending_) ending_(sig);
  struct sigaction usual = {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(sig, &usual, nullptr);
  RaiseWithDefaultAction(sig);
  ::_exit(128 + sig);  // not reached: the signal's default action ends the program
}

}  // namespace terminal
