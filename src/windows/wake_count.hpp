#pragma once
// The program's wait on Windows: a count of wakes that the application thread sleeps
// on (the standard atomic wait), bumped by the key watcher after each piece of news.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "pc/wait.hpp"

namespace windows {

class WakeCount final : public pc::Wait {
 public:
  std::uint32_t Load() const override { return count_.load(std::memory_order_acquire); }
  void Bump() override {
    count_.fetch_add(1, std::memory_order_acq_rel);
    count_.notify_all();
  }
  void WaitWhile(std::uint32_t seen) override { count_.wait(seen, std::memory_order_acquire); }
  // The watcher goes on taking keys meanwhile.
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  std::atomic<std::uint32_t> count_{0};
};

}  // namespace windows
