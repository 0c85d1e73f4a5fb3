/*
 * Raises the closing flag once and parks threads that meet it.
 */
#include "terminal/session/closing_flag.hpp"

#include <unistd.h>

namespace terminal {

void ClosingFlag::Raise() {
  if (raised_.load(std::memory_order_acquire)) return;
  // Stored before the flag, so whoever sees it raised finds a moment set.
  raised_at_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  if (raised_.exchange(true, std::memory_order_acq_rel)) return;
  wake_.Wake();
}

void StayUntilTheEnd() {
  for (;;) ::pause();
}

}  // namespace terminal
