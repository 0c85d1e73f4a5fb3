#pragma once
// PC keys as the keyboard reports them, for the tests to build by name:
// Key(MakeCode::kA, 'a'), Ctrl(Ext(MakeCode::kLeft)), Release(FunctionKey(1)),
// CharKey('Y'), CtrlKey('c'). Header-only: the Windows tests take it too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/key_event.hpp"
#include "pc/scan_codes.hpp"
#include "pc/us_layout.hpp"

namespace key_events {

inline constexpr pc::Modifiers kNoMods{};
inline constexpr pc::Modifiers kShift{.shift = true};
inline constexpr pc::Modifiers kCtrl{.ctrl = true};
inline constexpr pc::Modifiers kAlt{.alt = true};

// A press of the key `scan` typing `ch` (0: none).
constexpr pc::KeyEvent Key(pc::MakeCode scan, std::uint8_t ch = 0, pc::Modifiers mods = {}) {
  return {.scan = scan, .ch = ch, .mods = mods};
}
// The same on the separate (E0-prefixed) block: cursor and editing keys, right Ctrl and
// Alt, keypad / and Enter, Print Screen.
constexpr pc::KeyEvent Ext(pc::MakeCode scan, std::uint8_t ch = 0, pc::Modifiers mods = {}) {
  pc::KeyEvent key = Key(scan, ch, mods);
  key.extended = true;
  return key;
}
// F1..F12.
constexpr pc::KeyEvent FunctionKey(int n, pc::Modifiers mods = {}) {
  return Key(pc::FunctionKeyCode(n), 0, mods);
}

// The key with Shift, Ctrl or Alt held as well, repeated by the typematic, or released.
constexpr pc::KeyEvent Shift(pc::KeyEvent key) {
  key.mods.shift = true;
  return key;
}
constexpr pc::KeyEvent Ctrl(pc::KeyEvent key) {
  key.mods.ctrl = true;
  return key;
}
constexpr pc::KeyEvent Alt(pc::KeyEvent key) {
  key.mods.alt = true;
  return key;
}
constexpr pc::KeyEvent Repeat(pc::KeyEvent key) {
  key.action = pc::KeyAction::kRepeat;
  return key;
}
constexpr pc::KeyEvent Release(pc::KeyEvent key) {
  key.action = pc::KeyAction::kRelease;
  return key;
}

// The make code of a letter on the US layout (either case); kNone for anything else.
constexpr pc::MakeCode LetterScan(char letter) {
  const char lower =
      letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (lower < 'a' || lower > 'z') return pc::MakeCode::kNone;
  for (const pc::LayoutRow& row : pc::kUsRows) {
    const std::size_t at = row.plain.find(lower);
    if (at != std::string_view::npos) return row.first + static_cast<int>(at);
  }
  return pc::MakeCode::kNone;
}

// A character as typed: a letter on its key (Shift for a capital), the space bar, or a
// character with no key named.
constexpr pc::KeyEvent CharKey(char ch) {
  const pc::MakeCode scan = ch == ' ' ? pc::MakeCode::kSpace : LetterScan(ch);
  return Key(scan, static_cast<std::uint8_t>(ch), ch >= 'A' && ch <= 'Z' ? kShift : kNoMods);
}
// Ctrl+A .. Ctrl+Z.
constexpr pc::KeyEvent CtrlKey(char letter) {
  return Key(LetterScan(letter), static_cast<std::uint8_t>(letter & 0x1f), kCtrl);
}
constexpr pc::KeyEvent EnterKey() { return Key(pc::MakeCode::kEnter, 13); }

// Each character of `text` as typed, a carriage return as Enter.
inline std::vector<pc::KeyEvent> Typed(const std::string& text) {
  std::vector<pc::KeyEvent> keys;
  for (const char c : text) keys.push_back(c == '\r' ? EnterKey() : CharKey(c));
  return keys;
}

}  // namespace key_events
