#include "windows/key_records.hpp"

#include "common/cp437.hpp"
#include "pc/control_characters.hpp"

namespace windows {

namespace {

using pc::MakeCode;

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// Keys whose record names them otherwise than the PC does. The console gives Num Lock
// the E0 flag, and sends Pause with Num Lock's scan code; Windows turns Ctrl+Num Lock
// into VK_PAUSE, and Ctrl+Pause into VK_CANCEL (scan 46 E0 on Windows, 45 under wine).
struct Renamed {
  WORD vk;
  MakeCode scan;
  bool extended;
  bool force_ctrl;
};
constexpr Renamed kRenamed[] = {
    {VK_NUMLOCK, MakeCode::kNumLock, false, false},
    {VK_CANCEL, MakeCode::kPause, false, true},
    {VK_SNAPSHOT, MakeCode::kPrtSc, true, false},
};

// The keys that type by the PC's control keys' rule where a console gives no character
// (wine's terminal backend reports Esc, Enter, Tab and Backspace with none).
struct ControlKey {
  WORD vk;
  MakeCode key;
};
constexpr ControlKey kControlKeys[] = {{VK_ESCAPE, MakeCode::kEsc},
                                       {VK_RETURN, MakeCode::kEnter},
                                       {VK_TAB, MakeCode::kTab},
                                       {VK_BACK, MakeCode::kBackspace}};

std::uint8_t CharacterOf(const KEY_EVENT_RECORD& record, pc::Modifiers mods) {
  const char32_t unicode = record.uChar.UnicodeChar;
  if (unicode != 0) {
    const auto code = common::UnicodeToCp437(unicode);
    return code ? *code : 0;
  }
  for (const auto& control : kControlKeys) {
    if (control.vk == record.wVirtualKeyCode) {
      return pc::ControlKeyCharacter(control.key, mods).value_or(0);
    }
  }
  return 0;
}

}  // namespace

pc::KeyEvent PcKeyOf(const KEY_EVENT_RECORD& record) {
  const DWORD state = record.dwControlKeyState;
  pc::KeyEvent key;
  key.scan = static_cast<MakeCode>(record.wVirtualScanCode & 0xFF);
  key.extended = (state & ENHANCED_KEY) != 0;
  key.mods = {(state & SHIFT_PRESSED) != 0, (state & kCtrl) != 0, (state & kAlt) != 0};
  key.ch = CharacterOf(record, key.mods);
  key.action = record.bKeyDown != 0 ? pc::KeyAction::kPress : pc::KeyAction::kRelease;
  for (const auto& renamed : kRenamed) {
    if (renamed.vk != record.wVirtualKeyCode) continue;
    key.scan = renamed.scan;
    key.extended = renamed.extended;
    key.mods.ctrl = key.mods.ctrl || renamed.force_ctrl;
  }
  if (record.wVirtualKeyCode == VK_PAUSE) {
    // Pause alone; with Ctrl it is what Windows made of Ctrl+Num Lock.
    key.scan = key.mods.ctrl ? MakeCode::kNumLock : MakeCode::kPause;
    key.extended = false;
  }
  // AltGr is left Ctrl with right Alt: the character it types is the key, as on a PC
  // with that keyboard's driver.
  if (key.ch >= 32 && (state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) != 0) {
    key.mods.ctrl = false;
    key.mods.alt = false;
  }
  return key;
}

void KeyRecords::Translate(const KEY_EVENT_RECORD& record, std::vector<pc::KeyEvent>& out) {
  pc::KeyEvent key = PcKeyOf(record);
  if (key.scan == MakeCode::kNone && key.ch == 0) return;
  const std::size_t slot = Slot(key);
  if (record.bKeyDown == 0) {
    held_.reset(slot);
    out.push_back(key);
    return;
  }
  const int count = record.wRepeatCount > 0 ? record.wRepeatCount : 1;
  for (int i = 0; i < count; ++i) {
    key.action = held_.test(slot) ? pc::KeyAction::kRepeat : pc::KeyAction::kPress;
    held_.set(slot);
    out.push_back(key);
  }
}

}  // namespace windows
