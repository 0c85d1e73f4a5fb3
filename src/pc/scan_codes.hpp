#pragma once
// The PC keyboard's physical keys by their scan code set 1 make codes, hexadecimal as
// the PC documents them. Every reader of keys names them from here: the terminal's key
// decoder, the Linux console's raw scan codes and the console services.
//
// A make code names a key position, not a character: the keypad's 7 is Home, and the
// separate cursor block of a 101-key keyboard sends the same codes after kExtendedPrefix.
#include <cstdint>

namespace pc {

enum class MakeCode : std::uint8_t {
  kNone = 0x00,
  kEsc = 0x01,
  k1 = 0x02,
  k2 = 0x03,
  k3 = 0x04,
  k4 = 0x05,
  k5 = 0x06,
  k6 = 0x07,
  k7 = 0x08,
  k8 = 0x09,
  k9 = 0x0A,
  k0 = 0x0B,
  kMinus = 0x0C,
  kEquals = 0x0D,
  kBackspace = 0x0E,
  kTab = 0x0F,
  kQ = 0x10,
  kW = 0x11,
  kE = 0x12,
  kR = 0x13,
  kT = 0x14,
  kY = 0x15,
  kU = 0x16,
  kI = 0x17,
  kO = 0x18,
  kP = 0x19,
  kLeftBracket = 0x1A,
  kRightBracket = 0x1B,
  kEnter = 0x1C,  // keypad Enter with the prefix
  kCtrl = 0x1D,   // right Ctrl with the prefix
  kA = 0x1E,
  kS = 0x1F,
  kD = 0x20,
  kF = 0x21,
  kG = 0x22,
  kH = 0x23,
  kJ = 0x24,
  kK = 0x25,
  kL = 0x26,
  kSemicolon = 0x27,
  kQuote = 0x28,
  kBackquote = 0x29,
  kLeftShift = 0x2A,
  kBackslash = 0x2B,
  kZ = 0x2C,
  kX = 0x2D,
  kC = 0x2E,
  kV = 0x2F,
  kB = 0x30,
  kN = 0x31,
  kM = 0x32,
  kComma = 0x33,
  kPeriod = 0x34,
  kSlash = 0x35,  // keypad / with the prefix
  kRightShift = 0x36,
  kPadStar = 0x37,  // Print Screen with the prefix (kPrtSc)
  kPrtSc = kPadStar,
  kAlt = 0x38,  // right Alt with the prefix
  kSpace = 0x39,
  kCapsLock = 0x3A,
  kF1 = 0x3B,
  kF2 = 0x3C,
  kF3 = 0x3D,
  kF4 = 0x3E,
  kF5 = 0x3F,
  kF6 = 0x40,
  kF7 = 0x41,
  kF8 = 0x42,
  kF9 = 0x43,
  kF10 = 0x44,
  kNumLock = 0x45,
  kScrollLock = 0x46,
  // The numeric keypad; with the prefix, the separate cursor and editing keys.
  kHome = 0x47,
  kUp = 0x48,
  kPgUp = 0x49,
  kPadMinus = 0x4A,
  kLeft = 0x4B,
  kPad5 = 0x4C,
  kRight = 0x4D,
  kPadPlus = 0x4E,
  kEnd = 0x4F,
  kDown = 0x50,
  kPgDn = 0x51,
  kIns = 0x52,
  kDel = 0x53,
  kIntlBackslash = 0x56,  // the 102-key keyboard's key beside left Shift
  kF11 = 0x57,
  kF12 = 0x58,
  // Not a make code: Pause sends kPausePrefix 1D 45 and has no code of its own, so the
  // readers stand for it with NumLock's break code, which no press can carry.
  kPause = 0xC5,
};

// The byte that comes before the codes of the separate cursor and editing keys, right
// Ctrl and Alt, keypad / and Enter, and Print Screen.
inline constexpr std::uint8_t kExtendedPrefix = 0xE0;
// The byte that begins Pause (E1 1D 45 E1 9D C5).
inline constexpr std::uint8_t kPausePrefix = 0xE1;
// A key's release is its make code with this bit set.
inline constexpr std::uint8_t kBreakBit = 0x80;

constexpr std::uint8_t Byte(MakeCode code) { return static_cast<std::uint8_t>(code); }

// Keys in a row of the layout follow one another: F1 + 4 is F5, Q + 1 is W.
constexpr MakeCode operator+(MakeCode code, int offset) {
  return static_cast<MakeCode>(Byte(code) + offset);
}
constexpr int operator-(MakeCode a, MakeCode b) { return int(Byte(a)) - int(Byte(b)); }

// F1..F12 by number.
constexpr MakeCode FunctionKeyCode(int n) {
  return n <= 10 ? MakeCode::kF1 + (n - 1) : n == 11 ? MakeCode::kF11 : MakeCode::kF12;
}

// Is this the press of Shift, Ctrl, Alt or a lock key alone?
constexpr bool IsModifierOrLock(MakeCode s) {
  return s == MakeCode::kLeftShift || s == MakeCode::kRightShift || s == MakeCode::kCtrl ||
         s == MakeCode::kAlt || s == MakeCode::kCapsLock || s == MakeCode::kNumLock ||
         s == MakeCode::kScrollLock;
}

}  // namespace pc
