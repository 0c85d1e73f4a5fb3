/*
 * A signal handler gets ordinary code run by handing it to a waiting thread over two pipes. The
 * handler writes an order to one, the thread runs the step and answers on the other, and the
 * handler polls for that answer. Atomic globals lend the handler the descriptors.
 */
#include "platform/closing_on_signal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr char kRunStep = 'r';
constexpr char kStop = 's';

// What the handler needs, published by the one living ClosingStepOnSignal.
std::atomic<int> g_run_fd{-1};
std::atomic<int> g_done_fd{-1};
std::atomic<bool> g_step_taken{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free values");

void WriteByte(int fd, char byte) {
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

ClosingStepOnSignal::ClosingStepOnSignal(std::function<void()> step) : step_(std::move(step)) {
  if (pipe2(run_pipe_, O_CLOEXEC) != 0 || pipe2(done_pipe_, O_CLOEXEC) != 0) return;
  // The thread takes no signal: a handler running on it would wait for itself.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are blocked just around the start.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  g_step_taken.store(false);
  g_done_fd.store(done_pipe_[0]);
  // Stored last, so a handler that sees this descriptor also finds the other one set.
  g_run_fd.store(run_pipe_[1]);
}

ClosingStepOnSignal::~ClosingStepOnSignal() {
  g_run_fd.store(-1);
  g_done_fd.store(-1);
  if (thread_.joinable()) {
    WriteByte(run_pipe_[1], kStop);
    thread_.join();
  }
  for (int fd : {run_pipe_[0], run_pipe_[1], done_pipe_[0], done_pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void ClosingStepOnSignal::Run() {
  for (;;) {
    char order = 0;
    const ssize_t got = read(run_pipe_[0], &order, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || order == kStop) return;
    step_();
    WriteByte(done_pipe_[1], kRunStep);
  }
}

void RunClosingStepFromSignalHandler() {
  const int saved_errno = errno;
  const int run_fd = g_run_fd.load();
  const int done_fd = g_done_fd.load();
  // The exchange lets one signal alone order the step; a later one returns without waiting.
  if (run_fd >= 0 && done_fd >= 0 && !g_step_taken.exchange(true)) {
    WriteByte(run_fd, kRunStep);
    pollfd done{done_fd, POLLIN, 0};
    while (poll(&done, 1, ClosingStepOnSignal::kPatienceMs) < 0 && errno == EINTR) {
    }
  }
  // The interrupted code may be about to read its own errno.
  errno = saved_errno;
}

}  // namespace platform
