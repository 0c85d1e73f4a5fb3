#pragma once
// A key as a PC keyboard reports it: the physical key (its set-1 make code), whether it
// is one of the separate cursor and editing keys (the E0-prefixed ones), the modifiers
// held, and the character the key types. The decoder turns terminal bytes into these;
// the console's keyboard service turns them into the BIOS codes of the type-ahead queue.
#include <cstdint>

#include "pc/scan_codes.hpp"

namespace pc {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class KeyAction : std::uint8_t { kPress, kRepeat, kRelease };

struct KeyEvent {
  MakeCode scan = MakeCode::kNone;  // physical key
  bool extended = false;            // separate cursor/editing block, right Ctrl/Alt, PrtSc
  std::uint8_t ch = 0;              // code page 437 character typed; 0 when none
  Modifiers mods;
  KeyAction action = KeyAction::kPress;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace pc
