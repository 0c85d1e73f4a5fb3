#include "terminal/session/signal_thread.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace terminal {
namespace {

// Every signal whose default action ends the process, but for the fault signals (their
// handlers are the terminal session's) and SIGPIPE (ignored: a closed terminal or printer
// is an error, not an end). The real-time ones are added at run time.
constexpr std::array kTerminatingSignals = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT,   SIGALRM,
                                            SIGXCPU, SIGXFSZ,   SIGPROF, SIGVTALRM, SIGPWR,
                                            SIGIO,   SIGSTKFLT, SIGUSR1, SIGUSR2};
// Always taken: the job-control ones, and the console's switch signals (also when
// ignored at start: a console switch waits for their answer).
constexpr std::array kAlwaysTaken = {SIGTSTP, SIGCONT, SIGWINCH, SIGUSR1, SIGUSR2};

using Action = void (*)();
std::array<std::atomic<Action>, NSIG> g_actions{};
std::array<bool, NSIG> g_ignored_at_start{};

using Gone = void (*)();
std::atomic<int> g_watched_fd{-1};
std::atomic<Gone> g_gone{nullptr};
std::atomic<int> g_watch_changed_fd{-1};  // the living signal thread's: the watch changed
std::atomic<int> g_handed_signal{0};      // a fault signal from outside, for the thread
static_assert(std::atomic<Action>::is_always_lock_free, "a crash handler clears actions");

template <typename Visit>
void ForEachTerminating(Visit visit) {
  for (const int sig : kTerminatingSignals) visit(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) visit(sig);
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

void WakeDescriptor(int fd) {
  const std::uint64_t one = 1;
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

ClosingFlag::ClosingFlag() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) ThrowErrno(errno, "eventfd");
}

ClosingFlag::~ClosingFlag() {
  if (fd_ >= 0) ::close(fd_);
}

void ClosingFlag::Raise() {
  if (raised_.load(std::memory_order_acquire)) return;
  raised_at_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  if (raised_.exchange(true, std::memory_order_acq_rel)) return;
  if (fd_ >= 0) WakeDescriptor(fd_);
}

void StayUntilTheEnd() {
  for (;;) ::pause();
}

void SetSignalAction(int sig, void (*action)()) {
  if (sig > 0 && sig < NSIG) g_actions[static_cast<std::size_t>(sig)].store(action);
}

bool HandToSignalThread(int sig) {
  const int changed = g_watch_changed_fd.load();
  if (changed < 0) return false;
  int none = 0;
  g_handed_signal.compare_exchange_strong(none, sig);
  const int saved_errno = errno;
  WakeDescriptor(changed);
  errno = saved_errno;
  return true;
}

void WatchForError(int fd, void (*gone)()) {
  g_gone.store(gone);
  g_watched_fd.store(fd);
  const int changed = g_watch_changed_fd.load();
  if (changed >= 0) WakeDescriptor(changed);
}

SignalThread::SignalThread() {
  const sigset_t taken = TakenSignals();
  ::pthread_sigmask(SIG_BLOCK, &taken, &mask_before_);
  signal_fd_ = ::signalfd(-1, &taken, SFD_CLOEXEC);
  const int signal_error = errno;
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  const int stop_error = errno;
  watch_changed_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int watch_error = errno;
  try {
    if (signal_fd_ < 0) ThrowErrno(signal_error, "signalfd");
    if (stop_fd_ < 0) ThrowErrno(stop_error, "eventfd");
    if (watch_changed_fd_ < 0) ThrowErrno(watch_error, "eventfd");
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    CloseDescriptors();
    throw;
  }
  g_watch_changed_fd.store(watch_changed_fd_);
}

void SignalThread::CloseDescriptors() {
  for (int* fd : {&signal_fd_, &stop_fd_, &watch_changed_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  ::pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
}

SignalThread::~SignalThread() {
  Stop();
  g_watch_changed_fd.store(-1);
  CloseDescriptors();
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
    WakeDescriptor(stop_fd_);
    thread_.join();
  }
}

void SignalThread::Run() {
  for (;;) {
    const int watched = g_watched_fd.load();
    std::array<pollfd, 4> fds{{{signal_fd_, POLLIN, 0},
                               {stop_fd_, POLLIN, 0},
                               {watch_changed_fd_, POLLIN, 0},
                               {watched, 0, 0}}};  // no event asked: errors come anyway
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[2].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(watch_changed_fd_, &count, sizeof count);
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
  signalfd_siginfo info{};
  const ssize_t got = ::read(signal_fd_, &info, sizeof info);
  if (got != static_cast<ssize_t>(sizeof info)) return;
  const int sig = static_cast<int>(info.ssi_signo);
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
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  static_cast<void>(::raise(sig));  // waits, blocked, for the line below
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::_exit(128 + sig);  // not reached: the signal's default action ends the program
}

}  // namespace terminal
