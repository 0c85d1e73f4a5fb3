#pragma once
// What line input needs from the keyboard service: keys one at a time, and the bell.
#include "console/pc_keys.hpp"

namespace console {

class KeySupply {
 public:
  virtual ~KeySupply() = default;
  // The next key, waiting for it (hot keys and trap latches are collected meanwhile; no
  // handler starts). At the end of a redirected input it throws
  // ServiceFailure{kInputPastEndOfFile}.
  virtual KeyCode WaitKey() = 0;
  // Whether another key is already waiting.
  virtual bool KeyWaiting() = 0;
  virtual void Bell() = 0;
};

}  // namespace console
