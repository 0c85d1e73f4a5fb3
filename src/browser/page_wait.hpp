#pragma once
// The program's one wait, in the page: the program awaits a promise that the page's key
// handler (through Bump) resolves; the browser runs meanwhile. One thread only.
#include <chrono>
#include <cstdint>

#include "pc/wait.hpp"

namespace browser {

class PageWait final : public pc::Wait {
 public:
  std::uint32_t Load() const override { return count_; }
  void Bump() override;
  void WaitWhile(std::uint32_t seen) override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  std::uint32_t count_ = 0;
  int waiters_ = 0;  // a promise is being awaited
};

}  // namespace browser
