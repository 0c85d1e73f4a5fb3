#pragma once
// The console's key records as PC key events. A record carries the key's scan code,
// press or release, the modifiers and lock states, and the character it types; the PC
// wants the same, with a few keys named differently (Num Lock and Pause share a scan
// code, Ctrl+Break is a key of its own) and held keys told apart from new presses.
// Pure: no console, no thread.
#include <windows.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "pc/key_event.hpp"

namespace windows {

class KeyRecords {
 public:
  // The PC keys of one record, in order: none (a key the PC has not), one, or
  // wRepeatCount of them.
  void Translate(const KEY_EVENT_RECORD& record, std::vector<pc::KeyEvent>& out);
  // Every key counts as let go (the console lost the focus, and with it the releases).
  void ReleaseAll() { held_.reset(); }

 private:
  static std::size_t Slot(const pc::KeyEvent& key) {
    return static_cast<std::size_t>(pc::Byte(key.scan)) | (key.extended ? 0x100U : 0U);
  }
  std::bitset<512> held_;
};

// The PC key of a record, without repeats: what Translate gives for its first press.
pc::KeyEvent PcKeyOf(const KEY_EVENT_RECORD& record);

}  // namespace windows
