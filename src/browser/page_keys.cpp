/*
 * Turns the plain numbers of a page's key call into a key event, or into nothing when the make
 * code or character does not fit a byte.
 */
#include "browser/page_keys.hpp"

#include "browser/page_calls.hpp"

namespace browser {
namespace {

pc::KeyAction ActionOf(int action) {
  switch (action) {
    case calls::kRepeat: return pc::KeyAction::kRepeat;
    case calls::kRelease: return pc::KeyAction::kRelease;
    // An unknown action counts as a press.
    default: return pc::KeyAction::kPress;
  }
}

}  // namespace

std::optional<pc::KeyEvent> PageKeys::FromCall(int make, int extended, int ch, int mods,
                                               int action) {
  // Checked before the casts: a character of 0x141 would otherwise become 0x41.
  if (make < 0 || make > 0xff || ch < 0 || ch > 0xff) return std::nullopt;
  pc::KeyEvent key;
  key.scan = static_cast<pc::MakeCode>(make);
  key.extended = extended != 0;
  key.ch = static_cast<std::uint8_t>(ch);
  key.mods = {.shift = (mods & calls::kShiftBit) != 0,
              .ctrl = (mods & calls::kCtrlBit) != 0,
              .alt = (mods & calls::kAltBit) != 0};
  key.action = ActionOf(action);
  return key;
}

}  // namespace browser
