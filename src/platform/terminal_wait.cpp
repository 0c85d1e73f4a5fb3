/*
 * Waits by reading input until the count moves, else on the counter.
 */
#include "platform/terminal_wait.hpp"

namespace platform {

void TerminalWait::WaitWhile(std::uint32_t seen) {
  if (input_.ReadUntil([this, seen] { return count_.Load() != seen; })) return;
  count_.WaitWhile(seen);
}

}  // namespace platform
