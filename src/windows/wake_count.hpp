#pragma once
// The program's wait on Windows: a count of wakes that the application thread sleeps
// on, bumped by the key watcher after each piece of news. A mutex and condition
// variable, not the standard atomic wait: this libstdc++ (GCC 12) has no futex on
// Windows, and its atomic wait there lost a wake now and then (a key typed at the title
// was taken only with the next).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pc/wait.hpp"

namespace windows {

class WakeCount final : public pc::Wait {
 public:
  std::uint32_t Load() const override { return count_.load(std::memory_order_acquire); }
  void Bump() override {
    {
      std::lock_guard lock(mutex_);
      count_.fetch_add(1, std::memory_order_acq_rel);
    }
    changed_.notify_all();
  }
  void WaitWhile(std::uint32_t seen) override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_.load(std::memory_order_acquire) != seen; });
  }
  // The watcher goes on taking keys meanwhile.
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  std::atomic<std::uint32_t> count_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace windows
