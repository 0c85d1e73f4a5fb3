#pragma once
// A closing step that must run before a terminating signal ends the program, such as
// finishing a print job. A signal handler may call only async-signal-safe functions,
// so the step runs on a thread of its own: the handler wakes that thread and waits
// until the step is done (a few seconds at most), then ends the program as before.
#include <functional>
#include <thread>

namespace platform {

class ClosingStepOnSignal {
 public:
  static constexpr int kPatienceMs = 5000;

  // One at a time; the thread waits without using the processor.
  explicit ClosingStepOnSignal(std::function<void()> step);
  ~ClosingStepOnSignal();
  ClosingStepOnSignal(const ClosingStepOnSignal&) = delete;
  ClosingStepOnSignal& operator=(const ClosingStepOnSignal&) = delete;

 private:
  void Run();

  std::function<void()> step_;
  int run_pipe_[2] = {-1, -1};
  int done_pipe_[2] = {-1, -1};
  std::thread thread_;
};

// Async-signal-safe, for a terminating signal's handler: runs the step of the
// ClosingStepOnSignal that exists (once, on its thread) and returns when it is done
// or the patience has run out. Without one it returns at once.
void RunClosingStepFromSignalHandler();

}  // namespace platform
