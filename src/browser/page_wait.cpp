/*
 * Lets the program wait on a counter that Bump advances before waking it.
 */
#include "browser/page_wait.hpp"

#include "browser/page.hpp"

namespace browser {

void PageWait::Bump() {
  ++count_;
  if (waiters_ != 0) page::Wake();
}

void PageWait::WaitWhile(std::uint32_t seen) {
  // The count is checked again after each wake, since a wake alone does not prove a change.
  ++waiters_;
  while (count_ == seen) page::WaitForWake();
  --waiters_;
}

void PageWait::Sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) page::Sleep(static_cast<unsigned>(duration.count()));
}

}  // namespace browser
