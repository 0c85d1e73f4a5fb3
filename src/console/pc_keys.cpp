#include "console/pc_keys.hpp"

namespace console {

namespace {

namespace scan = platform::scan;
using platform::KeyAction;
using platform::KeyEvent;

bool IsLetterKey(std::uint8_t s) {
  return (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) || (s >= 0x2C && s <= 0x32);
}

bool IsDigitRowKey(std::uint8_t s) { return s >= scan::k1 && s <= scan::kEquals; }

bool IsNavigationKey(std::uint8_t s) {
  return s >= scan::kHome && s <= scan::kDel && s != scan::kPadMinus && s != scan::kPadPlus;
}

// F1-F10, F11 and F12 with the Shift, Ctrl and Alt codes of the BIOS.
std::optional<KeyCode> FunctionKey(const KeyEvent& key) {
  int plain = 0, shifted = 0, control = 0, alternate = 0;
  if (key.scan >= scan::kF1 && key.scan <= scan::kF10) {
    const int i = key.scan - scan::kF1;
    plain = bios::kF1 + i;
    shifted = bios::kShiftF1 + i;
    control = bios::kCtrlF1 + i;
    alternate = bios::kAltF1 + i;
  } else if (key.scan == scan::kF11 || key.scan == scan::kF12) {
    const int i = key.scan == scan::kF12 ? 1 : 0;
    plain = bios::kF11 + i;
    shifted = 135 + i;
    control = 137 + i;
    alternate = 139 + i;
  } else {
    return std::nullopt;
  }
  const int code = key.mods.alt ? alternate : key.mods.ctrl ? control
                                            : key.mods.shift ? shifted
                                                             : plain;
  return KeyCode{0, static_cast<std::uint8_t>(code)};
}

std::uint8_t CtrlNavigationCode(std::uint8_t s) {
  switch (s) {
    case scan::kLeft: return bios::kCtrlLeft;
    case scan::kRight: return bios::kCtrlRight;
    case scan::kEnd: return bios::kCtrlEnd;
    case scan::kPgDn: return bios::kCtrlPgDn;
    case scan::kHome: return bios::kCtrlHome;
    case scan::kPgUp: return bios::kCtrlPgUp;
    case scan::kUp: return 0x8D;  // the further codes of the 101-key keyboard
    case scan::kDown: return 0x91;
    case scan::kIns: return 0x92;
    case scan::kDel: return 0x93;
    default: return s;
  }
}

std::optional<KeyCode> NavigationKey(const KeyEvent& key) {
  if (!IsNavigationKey(key.scan)) return std::nullopt;
  if (key.ch != 0) return KeyCode{key.ch, key.scan};  // keypad digits with Num Lock
  if (key.mods.alt) return KeyCode{0, static_cast<std::uint8_t>(key.scan + 0x50)};
  if (key.mods.ctrl) return KeyCode{0, CtrlNavigationCode(key.scan)};
  return KeyCode{0, key.scan};
}

std::optional<KeyCode> AltKey(const KeyEvent& key) {
  if (IsLetterKey(key.scan)) return KeyCode{0, key.scan};
  if (IsDigitRowKey(key.scan)) {
    return KeyCode{0, static_cast<std::uint8_t>(bios::kAlt1 + (key.scan - scan::k1))};
  }
  if (key.scan == scan::kNone) return std::nullopt;
  return KeyCode{0, key.scan};  // Alt+Enter, Alt+Esc, ...: reported, then dropped by readers
}

}  // namespace

std::optional<KeyCode> BiosCode(const KeyEvent& key) {
  if (key.action == KeyAction::kRelease) return std::nullopt;
  if (key.mods.ctrl && (key.scan == scan::kPause || key.scan == scan::kScrollLock)) {
    return kBreakCode;
  }
  if (platform::IsModifierOrLock(key.scan) || key.scan == scan::kPause) return std::nullopt;
  if (key.scan == scan::kPrtSc && key.extended) {
    if (key.mods.ctrl) return KeyCode{0, bios::kCtrlPrtSc};
    return std::nullopt;  // Print Screen itself prints the screen; nothing is typed
  }
  if (auto code = FunctionKey(key)) return code;
  if (auto code = NavigationKey(key)) return code;
  if (key.scan == scan::kTab && key.mods.shift) return KeyCode{0, bios::kShiftTab};
  if (key.mods.alt) return AltKey(key);
  if (key.scan == scan::k2 && key.mods.ctrl && key.ch == 0) return KeyCode{0, bios::kCtrl2};
  if (key.ch != 0) return KeyCode{key.ch, key.scan};
  if (key.scan == scan::kNone) return std::nullopt;
  return KeyCode{0, key.scan};
}

KeyCode ByteKey(std::uint8_t byte) {
  switch (byte) {
    case 0: return KeyCode{0, bios::kCtrl2};
    case 8: return KeyCode{8, scan::kBackspace};
    case 9: return KeyCode{9, scan::kTab};
    case 13: return KeyCode{13, scan::kEnter};
    case 27: return KeyCode{27, scan::kEsc};
    default: return KeyCode{byte, 0};
  }
}

}  // namespace console
