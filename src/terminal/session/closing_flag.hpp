#pragma once
// The flag a terminating signal raises: every printer wait watches it, so that a printer
// call in progress returns at once while the signal thread ends the program
// (signal_thread.hpp raises it; the printers only watch it).
#include <atomic>
#include <chrono>

#include "terminal/session/wake_descriptor.hpp"

namespace terminal {

// Raised once, when the program is ending by a signal. Its descriptor becomes readable
// then, for the printer waits' polls.
class ClosingFlag {
 public:
  using Clock = std::chrono::steady_clock;
  // Throws std::system_error when no descriptor can be had.
  ClosingFlag() = default;
  ClosingFlag(const ClosingFlag&) = delete;
  ClosingFlag& operator=(const ClosingFlag&) = delete;

  void Raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  int fd() const { return wake_.fd(); }
  // Once raised: the moment, from which every wait at the end counts its patience.
  Clock::time_point raised_at() const {
    return Clock::time_point(Clock::duration(raised_at_.load(std::memory_order_acquire)));
  }
  // How long the printer's part of an ending by a signal may take in all (the rest of the
  // line, the printer's lock, the job's end), counted from the raise.
  static constexpr std::chrono::milliseconds kPrinterPatience{1500};
  Clock::time_point printer_deadline() const { return raised_at() + kPrinterPatience; }

 private:
  WakeDescriptor wake_;
  std::atomic<Clock::rep> raised_at_{0};
  std::atomic<bool> raised_{false};
};

// A thread that meets the closing flag in a printer call stops there for good: the
// signal thread is ending the program, and nothing more of the thread's may happen.
[[noreturn]] void StayUntilTheEnd();

}  // namespace terminal
