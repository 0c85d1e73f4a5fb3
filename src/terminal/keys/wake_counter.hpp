#pragma once
// The terminal platform's wait: a counter that the application thread sleeps on and the
// watcher thread bumps. On Linux the sleep is a futex wait on the counter itself, entered
// at once: std::atomic::wait spins and yields first, which costs a waiting thread several
// system calls per wake for nothing. The portable build (NUMINO_PORTABLE_POSIX) uses it.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "pc/wait.hpp"

namespace terminal {

class WakeCounter final : public pc::Wait {
 public:
  std::uint32_t Load() const override { return count_.load(std::memory_order_acquire); }
  // Counts one more event and wakes every thread waiting for a change.
  void Bump() override;
  // Returns once the count is no longer `seen`.
  void WaitWhile(std::uint32_t seen) override;
  // The watcher thread goes on reading keys meanwhile.
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  std::atomic<std::uint32_t> count_{0};
  // Threads in WaitWhile: a bump with nobody waiting makes no system call.
  std::atomic<std::uint32_t> waiters_{0};
};

}  // namespace terminal
