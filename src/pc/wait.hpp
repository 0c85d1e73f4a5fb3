#pragma once
// The one place the application sleeps: a count of wakes that the waiting side reads,
// then sleeps on until it moves. Whatever may need the application (a key, the end of
// the input, a resize, a terminal's answer) bumps it after recording its news, so a
// wake that comes between the read and the sleep is never lost.
//
// The wait is where keys are pumped: the platform may deliver keys to the keyboard's
// watcher side while the application sleeps in WaitWhile or Sleep, on the waiting thread
// itself, so that a key that ends a wait wakes no second thread. On a terminal the
// waiting thread reads and decodes the keys in WaitWhile (a watcher thread reads them
// while the application is busy, and during Sleep); in a browser the wait is an awaited
// Promise that the page's key handler resolves after delivering its key, on the one
// thread there is.
#include <chrono>
#include <cstdint>

namespace pc {

class Wait {
 public:
  virtual ~Wait() = default;
  // The wakes so far.
  virtual std::uint32_t Load() const = 0;
  // Counts one more wake and ends every WaitWhile in progress.
  virtual void Bump() = 0;
  // Returns once the count is no longer `seen` (a value Load returned).
  virtual void WaitWhile(std::uint32_t seen) = 0;
  // Sleeps for `duration` whatever wakes come meanwhile (the pause before the end's
  // question); keys that arrive are delivered as in any wait.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace pc
