#pragma once
// The PC's BIOS codes: what a key puts into the type-ahead queue (character code and
// scan code), derived from the physical key and the modifiers held.
#include <cstdint>
#include <optional>

#include "platform/key_event.hpp"

namespace console {

struct KeyCode {
  std::uint8_t ch = 0;    // character code, 0 for keys without a character
  std::uint8_t scan = 0;  // BIOS scan code (the second character of a two-character key text)
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
  bool is_break() const { return ch == 0 && scan == 0; }
};

inline constexpr KeyCode kBreakCode{0, 0};

// The queue entry a key press makes, or nothing (releases, Shift/Ctrl/Alt and the lock
// keys alone, Ctrl+NumLock). Ctrl+Break (Ctrl with Pause or Scroll Lock) gives kBreakCode.
std::optional<KeyCode> BiosCode(const platform::KeyEvent& key);

// The key a byte of a redirected standard input stands for: its character code.
KeyCode ByteKey(std::uint8_t byte);

// Extended BIOS codes used by the services (the second character of two-character texts).
namespace bios {
inline constexpr std::uint8_t kCtrl2 = 3, kShiftTab = 15, kF1 = 59, kF10 = 68, kHome = 71,
                              kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                              kDown = 80, kPgDn = 81, kIns = 82, kDel = 83, kShiftF1 = 84,
                              kCtrlF1 = 94, kAltF1 = 104, kAltF10 = 113, kCtrlPrtSc = 114,
                              kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
                              kCtrlPgDn = 118, kCtrlHome = 119, kAlt1 = 120, kAltEquals = 131,
                              kCtrlPgUp = 132, kF11 = 133, kF12 = 134, kAltF12 = 140;
}  // namespace bios

}  // namespace console
