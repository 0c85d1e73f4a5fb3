#pragma once
// The PC's BIOS codes: what a key puts into the type-ahead queue (character code and
// scan code), derived from the physical key and the modifiers held.
#include <array>
#include <cstdint>
#include <optional>

#include "pc/key_event.hpp"

namespace console {

// The scan code the BIOS reports with a key: the second character of a two-character
// key text. For a key that types a character (and for Alt with a letter) it is the key's
// make code (AsBiosScan); the keys without a character have codes of their own, decimal
// as the PC documents them.
enum class BiosScan : std::uint8_t {
  kNone = 0,  // with character code 0: the break code
  kCtrl2 = 3,
  kShiftTab = 15,
  kAltQ = 16,
  kAltP = 25,  // Alt with Q W E R T Y U I O P
  kAltA = 30,
  kAltL = 38,  // Alt with A S D F G H J K L
  kAltZ = 44,
  kAltM = 50,  // Alt with Z X C V B N M
  kF1 = 59,
  kF10 = 68,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kPad5 = 76,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kShiftF1 = 84,
  kShiftF10 = 93,
  kCtrlF1 = 94,
  kCtrlF10 = 103,
  kAltF1 = 104,
  kAltF10 = 113,
  kCtrlPrtSc = 114,
  kCtrlLeft = 115,
  kCtrlRight = 116,
  kCtrlEnd = 117,
  kCtrlPgDn = 118,
  kCtrlHome = 119,
  kAlt1 = 120,
  kAltEquals = 131,  // Alt with 1 2 3 4 5 6 7 8 9 0 - =
  kCtrlPgUp = 132,
  kF11 = 133,
  kF12 = 134,
  kShiftF11 = 135,
  kShiftF12 = 136,
  kCtrlF11 = 137,
  kCtrlF12 = 138,
  kAltF11 = 139,
  kAltF12 = 140,
  // The further codes of the 101-key keyboard, which ReadKeyNoWait drops.
  kCtrlUp = 141,
  kCtrlPad5 = 143,
  kCtrlDown = 145,
  kCtrlIns = 146,
  kCtrlDel = 147,
  kCtrlTab = 148,
  kAltHome = 151,
  kAltUp = 152,
  kAltPgUp = 153,
  kAltLeft = 155,
  kAltRight = 157,
  kAltEnd = 159,
  kAltDown = 160,
  kAltPgDn = 161,
  kAltIns = 162,
  kAltDel = 163,
  kAltTab = 165,
};

constexpr std::uint8_t Byte(BiosScan code) { return static_cast<std::uint8_t>(code); }

// Codes in a run follow the keys: F1 + 4 is F5, Shift+F1 + 1 is Shift+F2.
constexpr BiosScan operator+(BiosScan code, int offset) {
  return static_cast<BiosScan>(Byte(code) + offset);
}

// The scan code the BIOS reports for a key with a character: its make code.
constexpr BiosScan AsBiosScan(pc::MakeCode make) { return static_cast<BiosScan>(pc::Byte(make)); }

struct KeyCode {
  std::uint8_t ch = 0;  // character code, 0 for keys without a character
  BiosScan scan = BiosScan::kNone;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
  bool is_break() const { return ch == 0 && scan == BiosScan::kNone; }
};

inline constexpr KeyCode kBreakCode{0, BiosScan::kNone};

// The character code that ReadKeyNoWait takes from the queue and reports as no key.
inline constexpr std::uint8_t kCharacterReadAsNothing = 253;

// The scan codes ReadKeyNoWait reports for keys without a character, as runs.
struct ScanCodeRun {
  BiosScan first;
  BiosScan last;
};
inline constexpr std::array<ScanCodeRun, 16> kReportedScanCodes = {{
    {BiosScan::kCtrl2, BiosScan::kCtrl2},
    {BiosScan::kShiftTab, BiosScan::kShiftTab},
    {BiosScan::kAltQ, BiosScan::kAltP},
    {BiosScan::kAltA, BiosScan::kAltL},
    {BiosScan::kAltZ, BiosScan::kAltM},
    {BiosScan::kF1, BiosScan::kF10},
    {BiosScan::kHome, BiosScan::kPgUp},
    {BiosScan::kLeft, BiosScan::kLeft},
    {BiosScan::kRight, BiosScan::kRight},
    {BiosScan::kEnd, BiosScan::kDel},
    {BiosScan::kShiftF1, BiosScan::kAltF10},  // Shift, Ctrl and Alt with F1-F10
    {BiosScan::kCtrlPrtSc, BiosScan::kCtrlPrtSc},
    {BiosScan::kCtrlLeft, BiosScan::kCtrlHome},
    {BiosScan::kAlt1, BiosScan::kAltEquals},
    {BiosScan::kCtrlPgUp, BiosScan::kCtrlPgUp},
    {BiosScan::kF11, BiosScan::kAltF12},  // F11, F12 and their Shift, Ctrl and Alt
}};

constexpr bool IsReportedScanCode(BiosScan code) {
  for (const ScanCodeRun& run : kReportedScanCodes) {
    if (run.first <= code && code <= run.last) return true;
  }
  return false;
}

// The queue entry a key press makes, or nothing (releases, Shift/Ctrl/Alt and the lock
// keys alone, Ctrl+NumLock). Ctrl+Break (Ctrl with Pause or Scroll Lock) gives kBreakCode.
std::optional<KeyCode> BiosCode(const pc::KeyEvent& key);

// The key a byte of a redirected standard input stands for: its character code.
KeyCode ByteKey(std::uint8_t byte);

}  // namespace console
