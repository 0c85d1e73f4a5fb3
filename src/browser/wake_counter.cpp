// The program's one wait, in the page: the program awaits a promise that the page's key
// handler (through Bump) resolves; the browser runs meanwhile. One thread only.
#include "platform/wake_counter.hpp"

#include "browser/page.hpp"

namespace platform {

void WakeCounter::Bump() {
  count_.fetch_add(1, std::memory_order_relaxed);
  if (waiters_.load(std::memory_order_relaxed) != 0) browser::page::Wake();
}

void WakeCounter::WaitWhile(std::uint32_t seen) {
  waiters_.fetch_add(1, std::memory_order_relaxed);
  while (count_.load(std::memory_order_relaxed) == seen) browser::page::WaitForWake();
  waiters_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace platform
