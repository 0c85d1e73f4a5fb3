#pragma once
// A counter that one thread sleeps on and others bump. The sleep is a futex wait on the
// counter itself, entered at once: std::atomic::wait spins and yields first, which costs
// a waiting thread several system calls per wake for nothing.
#include <atomic>
#include <cstdint>

namespace platform {

class WakeCounter {
 public:
  std::uint32_t Load() const { return count_.load(std::memory_order_acquire); }
  // Counts one more event and wakes every thread waiting for a change.
  void Bump();
  // Returns once the count is no longer `seen`.
  void WaitWhile(std::uint32_t seen);

 private:
  std::atomic<std::uint32_t> count_{0};
  // Threads in WaitWhile: a bump with nobody waiting makes no system call.
  std::atomic<std::uint32_t> waiters_{0};
};

}  // namespace platform
