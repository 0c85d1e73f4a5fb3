#pragma once
// The terminal platform's wait: while the application thread waits, it reads the keys
// itself (through the terminal reader, which hands them to the keyboard on this thread),
// so a key that ends the wait wakes this one thread; the count it waits on is bumped as
// each piece of news is recorded. Without a watcher to take the reading over from (the
// input is no terminal, or has ended), it sleeps on the futex counter.
//
// The watcher reads again once the application goes on with work instead of waiting:
// when a frame is shown for no key wait (before a print, say), through the display
// below, and when it sleeps.
#include <chrono>
#include <cstdint>

#include "pc/display.hpp"
#include "pc/wait.hpp"
#include "terminal/keys/terminal_input.hpp"
#include "terminal/keys/wake_counter.hpp"

namespace terminal {

class TerminalWait final : public pc::Wait {
 public:
  explicit TerminalWait(TerminalInput& input) : input_(input) {}

  std::uint32_t Load() const override { return count_.Load(); }
  void Bump() override { count_.Bump(); }
  void WaitWhile(std::uint32_t seen) override;
  // The watcher reads the keys meanwhile: the sleep ends on no key.
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  TerminalInput& input_;
  WakeCounter count_;
};

// A display that, once a frame for work rather than a key wait is out, lets the
// watcher read while the application works.
class HandOverDisplay final : public pc::Display {
 public:
  HandOverDisplay(pc::Display& shown, TerminalInput& input) : shown_(shown), input_(input) {}

  void Present(pc::Frame& frame) override;
  void Bell() override { shown_.Bell(); }
  int write_error() const override { return shown_.write_error(); }

 private:
  pc::Display& shown_;
  TerminalInput& input_;
};

}  // namespace terminal
