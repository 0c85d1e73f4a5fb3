#pragma once
// The type-ahead queue: keys typed and not yet read, as the PC's keyboard buffer holds
// them. It holds kCapacity keys; a key typed while it is full is dropped, as the PC did
// (without its beep: a flood of input would otherwise ring on and on). The watcher
// thread pushes, the application thread takes.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "console/pc_keys.hpp"

namespace console {

class TypeAheadQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // False when the key was dropped: the queue is full.
  bool Push(KeyCode code) {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(code);
    return true;
  }
  std::optional<KeyCode> Pop() {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return std::nullopt;
    const KeyCode code = keys_.front();
    keys_.pop_front();
    return code;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return keys_.empty();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<KeyCode> keys_;
};

}  // namespace console
