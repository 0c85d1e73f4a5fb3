#pragma once
// The terminal platform's wait: while the application thread waits, it reads the keys
// itself (through the terminal reader, which hands them to the keyboard on this thread),
// so a key that ends the wait wakes this one thread; the count it waits on is bumped as
// each piece of news is recorded. Without a watcher to take the reading over from (the
// input is no terminal, or has ended), it sleeps on the futex counter.
#include <chrono>
#include <cstdint>

#include "pc/wait.hpp"
#include "platform/terminal_input.hpp"
#include "platform/wake_counter.hpp"

namespace platform {

class TerminalWait final : public pc::Wait {
 public:
  explicit TerminalWait(TerminalInput& input) : input_(input) {}

  std::uint32_t Load() const override { return count_.Load(); }
  void Bump() override { count_.Bump(); }
  void WaitWhile(std::uint32_t seen) override;
  // The watcher reads the keys meanwhile: the sleep ends on no key.
  void Sleep(std::chrono::milliseconds duration) override { count_.Sleep(duration); }

 private:
  TerminalInput& input_;
  WakeCounter count_;
};

}  // namespace platform
