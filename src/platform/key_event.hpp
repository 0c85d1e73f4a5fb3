#pragma once
// A key as a PC keyboard reports it: the physical key (its set-1 make code), whether it
// is one of the separate cursor and editing keys (the E0-prefixed ones), the modifiers
// held, and the character the key types. The decoder turns terminal bytes into these;
// the console's keyboard service turns them into the BIOS codes of the type-ahead queue.
#include <cstdint>

namespace platform {

// PC scan codes (set 1 make codes, hexadecimal as the PC documents them).
namespace scan {
inline constexpr std::uint8_t kNone = 0x00, kEsc = 0x01, k1 = 0x02, k2 = 0x03, k6 = 0x07,
                              k0 = 0x0B, kMinus = 0x0C, kEquals = 0x0D, kBackspace = 0x0E,
                              kTab = 0x0F, kQ = 0x10, kP = 0x19, kLeftBracket = 0x1A,
                              kRightBracket = 0x1B, kEnter = 0x1C, kCtrl = 0x1D, kA = 0x1E,
                              kL = 0x26, kSemicolon = 0x27, kQuote = 0x28, kBackquote = 0x29,
                              kLeftShift = 0x2A, kBackslash = 0x2B, kZ = 0x2C, kM = 0x32,
                              kComma = 0x33, kPeriod = 0x34, kSlash = 0x35, kRightShift = 0x36,
                              kPrtSc = 0x37,  // keypad * on the old keyboard, Print Screen with E0
                              kAlt = 0x38, kSpace = 0x39, kCapsLock = 0x3A, kF1 = 0x3B,
                              kF10 = 0x44, kNumLock = 0x45, kScrollLock = 0x46, kHome = 0x47,
                              kUp = 0x48, kPgUp = 0x49, kPadMinus = 0x4A, kLeft = 0x4B,
                              kPad5 = 0x4C, kRight = 0x4D, kPadPlus = 0x4E, kEnd = 0x4F,
                              kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53,
                              kF11 = 0x57, kF12 = 0x58,
                              kPause = 0xC5;  // not a real make code: Pause sends E1 1D 45
}  // namespace scan

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class KeyAction : std::uint8_t { kPress, kRepeat, kRelease };

struct KeyEvent {
  std::uint8_t scan = scan::kNone;  // physical key
  bool extended = false;            // separate cursor/editing block, right Ctrl/Alt, PrtSc
  std::uint8_t ch = 0;              // code page 437 character typed; 0 when none
  Modifiers mods;
  KeyAction action = KeyAction::kPress;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Is this the press of Shift, Ctrl, Alt or a lock key alone?
constexpr bool IsModifierOrLock(std::uint8_t s) {
  return s == scan::kLeftShift || s == scan::kRightShift || s == scan::kCtrl ||
         s == scan::kAlt || s == scan::kCapsLock || s == scan::kNumLock ||
         s == scan::kScrollLock;
}

}  // namespace platform
