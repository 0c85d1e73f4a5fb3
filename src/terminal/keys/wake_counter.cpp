#include "terminal/keys/wake_counter.hpp"

#include <thread>

#if !NUMINO_PORTABLE_POSIX
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#endif

namespace terminal {

#if NUMINO_PORTABLE_POSIX

// The standard atomic wait: what the system offers for it (a futex, ulock, umtx), after
// its own short spin.
void WakeCounter::Bump() {
  count_.fetch_add(1, std::memory_order_seq_cst);
  count_.notify_all();
}

void WakeCounter::WaitWhile(std::uint32_t seen) { count_.wait(seen, std::memory_order_seq_cst); }

#else

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel waits on the counter's own 32 bits");

std::uint32_t* Word(std::atomic<std::uint32_t>& counter) {
  return reinterpret_cast<std::uint32_t*>(&counter);
}

}  // namespace

// The waiter announces itself before it checks the count, and the bumper changes the
// count before it looks for waiters (both sequentially consistent): either the bumper
// sees the waiter and wakes it, or the waiter sees the new count (the kernel compares
// it again before it sleeps), so no wake is lost.
void WakeCounter::Bump() {
  count_.fetch_add(1, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) != 0) {
    syscall(SYS_futex, Word(count_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }
}

void WakeCounter::WaitWhile(std::uint32_t seen) {
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  while (count_.load(std::memory_order_seq_cst) == seen) {
    // Returns at a wake, at once when the count has changed (EAGAIN), or for a signal.
    syscall(SYS_futex, Word(count_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  }
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
}

#endif

void WakeCounter::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace terminal
