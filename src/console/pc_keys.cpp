/*
 * Turns a key event into the entry the BIOS would queue for it, or into nothing. BiosCode first
 * settles releases, the break keys, modifiers and Print Screen, then asks the function, navigation
 * and Tab helpers in turn. An empty optional from one of these three means the key is not its own;
 * they must come before the Alt rule, which answers for nearly any key. ByteKey makes the same
 * kind of entry from a bare byte, without modifiers. No state is kept between calls.
 */
#include "console/pc_keys.hpp"

#include <algorithm>

namespace console {

namespace {

using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;

bool IsLetterKey(MakeCode s) {
  return (s >= MakeCode::kQ && s <= MakeCode::kP) || (s >= MakeCode::kA && s <= MakeCode::kL) ||
         (s >= MakeCode::kZ && s <= MakeCode::kM);
}

bool IsDigitRowKey(MakeCode s) { return s >= MakeCode::k1 && s <= MakeCode::kEquals; }

// The codes of one function key: alone, with Shift, with Ctrl, with Alt.
struct ModifiedCodes {
  BiosScan plain;
  BiosScan shifted;
  BiosScan control;
  BiosScan alternate;
};

std::optional<ModifiedCodes> FunctionKeyCodes(MakeCode s) {
  if (s >= MakeCode::kF1 && s <= MakeCode::kF10) {
    // The distance from F1 picks the same place in all four runs: F5 gives 4, hence 63 plain, 88
    // with Shift, 98 with Ctrl and 108 with Alt.
    const int i = s - MakeCode::kF1;
    return ModifiedCodes{BiosScan::kF1 + i, BiosScan::kShiftF1 + i, BiosScan::kCtrlF1 + i,
                         BiosScan::kAltF1 + i};
  }
  if (s == MakeCode::kF11) {
    return ModifiedCodes{BiosScan::kF11, BiosScan::kShiftF11, BiosScan::kCtrlF11,
                         BiosScan::kAltF11};
  }
  if (s == MakeCode::kF12) {
    return ModifiedCodes{BiosScan::kF12, BiosScan::kShiftF12, BiosScan::kCtrlF12,
                         BiosScan::kAltF12};
  }
  return std::nullopt;
}

std::optional<KeyCode> FunctionKey(const KeyEvent& key) {
  const auto codes = FunctionKeyCodes(key.scan);
  if (!codes) return std::nullopt;
  // One modifier wins, Alt before Ctrl before Shift: Ctrl+Shift+F1 reports 94.
  const BiosScan code = key.mods.alt     ? codes->alternate
                        : key.mods.ctrl  ? codes->control
                        : key.mods.shift ? codes->shifted
                                         : codes->plain;
  return KeyCode{0, code};
}

// The cursor and editing keys (keypad and separate block alike): alone, with Ctrl, with
// Alt. Ctrl and Alt with Up, Down, Ins, Del and keypad 5 are codes only the 101-key
// keyboard reports; keypad 5 with Alt reports nothing.
struct NavigationCodes {
  MakeCode key;
  BiosScan plain;
  BiosScan control;
  std::optional<BiosScan> alternate;
};
constexpr std::array<NavigationCodes, 11> kNavigationKeys = {{
    {MakeCode::kHome, BiosScan::kHome, BiosScan::kCtrlHome, BiosScan::kAltHome},
    {MakeCode::kUp, BiosScan::kUp, BiosScan::kCtrlUp, BiosScan::kAltUp},
    {MakeCode::kPgUp, BiosScan::kPgUp, BiosScan::kCtrlPgUp, BiosScan::kAltPgUp},
    {MakeCode::kLeft, BiosScan::kLeft, BiosScan::kCtrlLeft, BiosScan::kAltLeft},
    {MakeCode::kPad5, BiosScan::kPad5, BiosScan::kCtrlPad5, std::nullopt},
    {MakeCode::kRight, BiosScan::kRight, BiosScan::kCtrlRight, BiosScan::kAltRight},
    {MakeCode::kEnd, BiosScan::kEnd, BiosScan::kCtrlEnd, BiosScan::kAltEnd},
    {MakeCode::kDown, BiosScan::kDown, BiosScan::kCtrlDown, BiosScan::kAltDown},
    {MakeCode::kPgDn, BiosScan::kPgDn, BiosScan::kCtrlPgDn, BiosScan::kAltPgDn},
    {MakeCode::kIns, BiosScan::kIns, BiosScan::kCtrlIns, BiosScan::kAltIns},
    {MakeCode::kDel, BiosScan::kDel, BiosScan::kCtrlDel, BiosScan::kAltDel},
}};

// The outer optional says whether the key is in the table, the inner one whether it reports a
// code. Shift is not looked at, so Shift+Home without a character gives the plain 71.
std::optional<std::optional<KeyCode>> NavigationKey(const KeyEvent& key) {
  const auto* row = std::find_if(kNavigationKeys.begin(), kNavigationKeys.end(),
                                 [&](const NavigationCodes& n) { return n.key == key.scan; });
  if (row == kNavigationKeys.end()) return std::nullopt;
  if (key.ch != 0) return KeyCode{key.ch, AsBiosScan(key.scan)};  // keypad digits, Num Lock
  if (key.mods.alt) {
    // An empty inner value inside a filled outer one: a plain nullopt would mean "not in the
    // table", and BiosCode would go on to AltKey, which reports the make code.
    if (!row->alternate) return std::optional<KeyCode>{};
    return KeyCode{0, *row->alternate};
  }
  if (key.mods.ctrl) return KeyCode{0, row->control};
  return KeyCode{0, row->plain};
}

// Tab with Shift alone is Shift+Tab; with Ctrl or Alt it gives the 101-key keyboard's
// own codes, which readers drop.
std::optional<KeyCode> TabKey(const KeyEvent& key) {
  if (key.scan != MakeCode::kTab) return std::nullopt;
  if (key.mods.alt) return KeyCode{0, BiosScan::kAltTab};
  if (key.mods.ctrl) return KeyCode{0, BiosScan::kCtrlTab};
  if (key.mods.shift) return KeyCode{0, BiosScan::kShiftTab};
  return KeyCode{9, AsBiosScan(MakeCode::kTab)};
}

std::optional<KeyCode> AltKey(const KeyEvent& key) {
  if (IsLetterKey(key.scan)) return KeyCode{0, AsBiosScan(key.scan)};
  // Alt+= lies 11 keys after Alt+1, so 120 + 11 gives 131.
  if (IsDigitRowKey(key.scan)) return KeyCode{0, BiosScan::kAlt1 + (key.scan - MakeCode::k1)};
  if (key.scan == MakeCode::kNone) return std::nullopt;
  // Alt+Enter, Alt+Esc, ...: reported by the key's make code, then dropped by readers.
  return KeyCode{0, AsBiosScan(key.scan)};
}

}  // namespace

std::optional<KeyCode> BiosCode(const KeyEvent& key) {
  if (key.action == KeyAction::kRelease) return std::nullopt;
  // Comes before the next check, which drops Pause and would swallow Ctrl+Pause.
  if (key.mods.ctrl && (key.scan == MakeCode::kPause || key.scan == MakeCode::kScrollLock)) {
    return kBreakCode;
  }
  if (pc::IsModifierOrLock(key.scan) || key.scan == MakeCode::kPause) return std::nullopt;
  if (key.scan == MakeCode::kPrtSc && key.extended) {
    if (key.mods.ctrl) return KeyCode{0, BiosScan::kCtrlPrtSc};
    return std::nullopt;  // Print Screen itself prints the screen; nothing is typed
  }
  if (auto code = FunctionKey(key)) return code;
  // Dereferenced once, so a table key with no code ends the search here with nothing.
  if (auto code = NavigationKey(key)) return *code;
  if (auto code = TabKey(key)) return code;
  if (key.mods.alt) return AltKey(key);
  if (key.scan == MakeCode::k2 && key.mods.ctrl && key.ch == 0) {
    return KeyCode{0, BiosScan::kCtrl2};
  }
  if (key.ch != 0) return KeyCode{key.ch, AsBiosScan(key.scan)};
  if (key.scan == MakeCode::kNone) return std::nullopt;
  return KeyCode{0, AsBiosScan(key.scan)};
}

KeyCode ByteKey(std::uint8_t byte) {
  switch (byte) {
    // Character 0 with scan code kNone is the break code, so a zero byte needs another scan code.
    case 0: return KeyCode{0, BiosScan::kCtrl2};
    // The control bytes named here get the key's make code, so that a Tab byte equals the entry
    // BiosCode makes for an unmodified Tab key.
    case 8: return KeyCode{8, AsBiosScan(MakeCode::kBackspace)};
    case 9: return KeyCode{9, AsBiosScan(MakeCode::kTab)};
    case 13: return KeyCode{13, AsBiosScan(MakeCode::kEnter)};
    case 27: return KeyCode{27, AsBiosScan(MakeCode::kEsc)};
    default: return KeyCode{byte, BiosScan::kNone};
  }
}

}  // namespace console
