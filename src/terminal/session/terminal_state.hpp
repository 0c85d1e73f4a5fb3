#pragma once
// The terminal session's state, shared by the parts of the session and the signal code
// (one session at a time): terminal.cpp sets the terminal up and owns the wake pipe,
// terminal_changes.cpp keeps the stack of changes and gives them back,
// terminal_writer.cpp is the one writer, terminal_protocol.cpp the keyboard protocol's
// state, terminal_signals.cpp the stops and crashes. Nothing outside them uses it.
#include <termios.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>

#include "terminal/session/write_all.hpp"

namespace terminal::session {

inline constexpr std::size_t kMaxChanges = 8;
inline constexpr std::size_t kTextCapacity = 64;

// A change's text, copied in, so that a handler never reads memory that may be gone.
struct KeptText {
  std::array<char, kTextCapacity> bytes{};
  std::size_t size = 0;
  void Set(std::string_view text) {
    if (text.size() > bytes.size()) std::terminate();  // a change this file cannot keep
    std::copy(text.begin(), text.end(), bytes.begin());
    size = text.size();
  }
  std::string_view view() const { return {bytes.data(), size}; }
};

struct KeptChange {
  KeptText make_text;
  KeptText undo_text;
  void (*make)() = nullptr;
  void (*undo)() = nullptr;
  void (*undo_at_end)() = nullptr;
  bool drop_input = false;
};

struct HandlerState {
  int in_fd = -1;
  int out_fd = -1;
  bool output_is_terminal = false;
  termios saved{};  // the modes found at start
  termios raw{};
  // The stack of changes: entries below `change_count` are complete (published with
  // release, read with acquire).
  std::array<KeptChange, kMaxChanges> changes{};
  std::atomic<std::size_t> change_count{0};
  std::atomic<bool> given_back{false};    // a stop undid the changes
  std::atomic<bool> remake_texts{false};  // taken again: the writer sends the make texts
  int wake_read = -1;
  int wake_write = -1;
  std::atomic<bool> woken{false};
  // The one writer: held for every write to the terminal and for giving it back.
  std::mutex writer;
  // Given back for good (the end, or a terminating signal): nothing more is written.
  std::atomic<bool> given_back_for_good{false};
};
extern HandlerState g_state;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// How long a signal's give-back waits for a frame being written to finish.
inline constexpr std::chrono::milliseconds kWriterPatience{300};

enum class Occasion : std::uint8_t { kEnd, kSignal, kStop };

// Every undo text in one write, then every undo function, last change first; the errno
// of a write the terminal did not take, else 0 (terminal_changes.cpp).
int GiveBack(Occasion occasion);
// After a stop: the changes made again (terminal_changes.cpp).
void TakeTerminalAgain();
// Asks the application for a repaint through the wake pipe; async-signal-safe
// (terminal.cpp).
void Wake();
// The writer, if it comes free within `patience` (terminal_writer.cpp).
bool LockWithin(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds patience);
// Writes while the writer is ours (terminal_writer.cpp).
WriteOutcome WriteWhileOurs(int fd, std::string_view bytes);
// What the signal thread does for the terminal, and the crash handlers (terminal_signals.cpp).
void InstallSignalActions(bool terminal);
void GiveBackCrashHandlers();

}  // namespace terminal::session
