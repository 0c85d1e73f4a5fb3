/*
 * Waits by reading keys on the calling thread, and gives the reading back to the watcher for
 * sleeps and work.
 */
#include "terminal/keys/terminal_wait.hpp"

namespace terminal {

void TerminalWait::WaitWhile(std::uint32_t seen) {
  if (input_.ReadUntil([this, seen] { return count_.Load() != seen; })) return;
  count_.WaitWhile(seen);
}

void TerminalWait::Sleep(std::chrono::milliseconds duration) {
  input_.LetWatcherRead();
  count_.Sleep(duration);
}

void HandOverDisplay::Present(pc::Frame& frame) {
  // Read before Present, which takes the frame by non-const reference and could change key_wait.
  const bool for_work = frame.key_wait == pc::KeyWait::kNone;
  shown_.Present(frame);
  if (for_work) input_.LetWatcherRead();
}

}  // namespace terminal
