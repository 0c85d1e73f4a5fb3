#pragma once
// The characters the PC's keys type whatever the keyboard layout says: Esc, Enter, Tab
// and Backspace, and the keys of the main block with Ctrl held. Every reader of keys
// (the terminal's decoder, the Linux console's scan codes, the page) types them by these
// rules; the page's tables are generated from them.
#include <cstdint>
#include <optional>

#include "pc/key_event.hpp"
#include "pc/scan_codes.hpp"

namespace pc {

// What Esc, Enter, Tab and Backspace type: Ctrl makes Enter a line feed and Backspace
// DEL, Shift or Ctrl take Tab's character away. Nothing for the other keys.
constexpr std::optional<std::uint8_t> ControlKeyCharacter(MakeCode key, Modifiers mods) {
  switch (key) {
    case MakeCode::kEsc: return 27;
    case MakeCode::kEnter: return mods.ctrl ? 10 : 13;
    case MakeCode::kTab: return mods.shift || mods.ctrl ? 0 : 9;
    case MakeCode::kBackspace: return mods.ctrl ? 127 : 8;
    default: return std::nullopt;
  }
}

// What a key of the main block types with Ctrl held, by the character it types without:
// the control codes of the letters and of 2 6 - [ \ ], a space for the space bar,
// nothing for the others.
constexpr std::uint8_t CtrlCharacter(char unshifted) {
  if (unshifted >= 'a' && unshifted <= 'z') return static_cast<std::uint8_t>(unshifted - 'a' + 1);
  switch (unshifted) {
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '6': return 30;
    case '-': return 31;
    case ' ': return ' ';
    default: return 0;  // '2' gives the character 0 as well
  }
}

}  // namespace pc
