#include "terminal/keys/scan_code_keys.hpp"

#include <algorithm>

#include "common/cp437.hpp"
#include "pc/control_characters.hpp"

namespace terminal {
namespace {

// Key types and values of the kernel's keymap entries.
constexpr int kTypeSpecial = 2, kTypeConsole = 5, kTypeShift = 7, kTypeLetter = 11, kTypeCount = 15;
constexpr int kDecrementConsole = 16, kIncrementConsole = 17;
// Modifier planes.
constexpr int kShift = 1, kAltGr = 2, kCtrl = 4, kAlt = 8;

// The PC modifiers held in a shift state; AltGr is none of them.
constexpr pc::Modifiers ModifiersOf(int planes) {
  return {(planes & kShift) != 0, (planes & kCtrl) != 0, (planes & kAlt) != 0};
}

// Linux key codes that differ from the set-1 code: the E0-prefixed keys, and Pause.
struct ExtendedKey {
  std::uint8_t code;
  int keycode;
};
constexpr std::array<ExtendedKey, 19> kExtendedKeys = {{
    {0x1C, 96},  {0x1D, 97},  {0x35, 98},  {0x37, 99},  {0x38, 100}, {0x46, 119}, {0x47, 102},
    {0x48, 103}, {0x49, 104}, {0x4B, 105}, {0x4D, 106}, {0x4F, 107}, {0x50, 108}, {0x51, 109},
    {0x52, 110}, {0x53, 111}, {0x5B, 125}, {0x5C, 126}, {0x5D, 127},
}};
constexpr int kPauseKeycode = 119;
constexpr int kLastPlainCode = 0x58;  // F12

int KeycodeOf(std::uint8_t make, bool extended) {
  if (!extended) return make <= kLastPlainCode ? make : 0;
  const auto* key = std::find_if(kExtendedKeys.begin(), kExtendedKeys.end(),
                                 [&](const ExtendedKey& k) { return k.code == make; });
  return key == kExtendedKeys.end() ? 0 : key->keycode;
}

// Shift, Ctrl and Alt, left and right, by key code, with the plane each stands for when
// the keymap does not say.
struct ModifierKey {
  int keycode;
  int plane;
};
constexpr std::array<ModifierKey, 6> kModifierKeys = {
    {{42, kShift}, {54, kShift}, {29, kCtrl}, {97, kCtrl}, {56, kAlt}, {100, kAltGr}}};

constexpr int Type(std::uint16_t entry) { return entry >> 8; }
constexpr int Value(std::uint16_t entry) { return entry & 0xFF; }

// The spacing forms of the dead accents, in the kernel's order.
constexpr std::array<char32_t, 6> kDeadAccents = {U'`', U'\u00B4', U'^',
                                                  U'~', U'\u00A8', U'\u00B8'};

std::uint8_t FromUnicode(char32_t cp) { return common::UnicodeToCp437(cp).value_or(0); }

// The keypad as the PC reads it with Num Lock: 7 8 9 - 4 5 6 + 1 2 3 0 . from 47 to 53.
constexpr std::string_view kKeypadDigits = "789-456+1230.";

// The character of a keymap entry, by its type: letters, Latin characters and the
// Meta forms type their value, a dead accent its spacing form; the other types (the
// function keys, the keypad, the cursor keys, the shifts, locks, console switches ...)
// type none. One handler per type, as the kernel's keyboard driver has.
using EntryCharacter = std::uint8_t (*)(int value);

std::uint8_t ValueCharacter(int value) { return FromUnicode(static_cast<char32_t>(value)); }
std::uint8_t DeadAccentCharacter(int value) {
  return value < static_cast<int>(kDeadAccents.size())
             ? FromUnicode(kDeadAccents[static_cast<std::size_t>(value)])
             : 0;
}
std::uint8_t NoCharacter(int /*value*/) { return 0; }

constexpr std::array<EntryCharacter, kTypeCount> kEntryCharacters = {
    ValueCharacter,       // 0 Latin character
    NoCharacter,          // 1 function key
    NoCharacter,          // 2 special (Enter, Break, console switches, ...)
    NoCharacter,          // 3 keypad
    DeadAccentCharacter,  // 4 dead accent
    NoCharacter,          // 5 console switch
    NoCharacter,          // 6 cursor key
    NoCharacter,          // 7 shift
    ValueCharacter,       // 8 Meta (Alt) form of a character
    NoCharacter,          // 9 Alt+keypad code
    NoCharacter,          // 10 lock
    ValueCharacter,       // 11 letter (Caps Lock shifts it)
    NoCharacter,          // 12 sticky shift
    NoCharacter,          // 13 dead accent by character
    NoCharacter,          // 14 braille
};

}  // namespace

ScanCodeTranslator::ScanCodeTranslator(const ConsoleKeymap& keymap, LockStates locks)
    : keymap_(keymap), locks_(locks) {}

void ScanCodeTranslator::Feed(std::span<const std::uint8_t> bytes, ScanCodeOutput& out) {
  for (const std::uint8_t byte : bytes) {
    switch (prefix_) {
      case Prefix::kPause1:
        pause_release_ = (byte & pc::kBreakBit) != 0;
        prefix_ = Prefix::kPause2;
        continue;
      case Prefix::kPause2:
        prefix_ = Prefix::kNone;
        if (!pause_release_) {
          const pc::KeyEvent pause{pc::MakeCode::kPause, false, 0, ModifiersOf(Planes()),
                                   pc::KeyAction::kPress};
          out.keys.push_back(pause);
        }
        continue;
      case Prefix::kExtended:
        prefix_ = Prefix::kNone;
        if (byte == pc::kExtendedPrefix || byte == pc::kPausePrefix) break;  // a new start
        Key(byte, true, out);
        continue;
      case Prefix::kNone: break;
    }
    if (byte == pc::kExtendedPrefix) {
      prefix_ = Prefix::kExtended;
    } else if (byte == pc::kPausePrefix) {
      prefix_ = Prefix::kPause1;
    } else {
      Key(byte, false, out);
    }
  }
}

void ScanCodeTranslator::Key(std::uint8_t code, bool extended, ScanCodeOutput& out) {
  const auto make = static_cast<std::uint8_t>(code & ~pc::kBreakBit);
  const bool release = (code & pc::kBreakBit) != 0;
  // The shifts a keyboard fakes around the separate keys say nothing of its own.
  if (extended &&
      (make == Byte(pc::MakeCode::kLeftShift) || make == Byte(pc::MakeCode::kRightShift)))
    return;
  const int keycode = KeycodeOf(make, extended);
  if (keycode == 0) return;
  const bool repeat = !release && down_[static_cast<std::size_t>(keycode)];
  down_[static_cast<std::size_t>(keycode)] = !release;

  const auto scan = static_cast<pc::MakeCode>(make);
  int planes = Planes();
  if (!release && !repeat && keycode != kPauseKeycode) {
    const bool ctrl = (planes & kCtrl) != 0;
    // With Ctrl, Num Lock is the pause and Scroll Lock the break: no lock changes.
    if (scan == pc::MakeCode::kCapsLock && !extended) ToggleLock(&LockStates::caps, out);
    if (scan == pc::MakeCode::kNumLock && !extended && !ctrl) ToggleLock(&LockStates::num, out);
    if (scan == pc::MakeCode::kScrollLock && !extended && !ctrl)
      ToggleLock(&LockStates::scroll, out);
  }
  if (!release) {
    if (auto target = ConsoleSwitch(keycode, planes)) {
      out.switch_to = target;
      return;  // the switch is the key's whole meaning
    }
  }

  std::uint8_t ch = Character(scan, extended, keycode, planes);
  // Right Alt types the keymap's AltGr characters; on keys that have none it is Alt.
  if ((planes & kAltGr) != 0 && ch == 0) {
    planes = (planes & ~kAltGr) | kAlt;
    ch = Character(scan, extended, keycode, planes);
  }
  const pc::KeyAction action = release  ? pc::KeyAction::kRelease
                               : repeat ? pc::KeyAction::kRepeat
                                        : pc::KeyAction::kPress;
  out.keys.push_back(pc::KeyEvent{scan, extended, ch, ModifiersOf(planes), action});
}

void ScanCodeTranslator::ToggleLock(LockOf lock, ScanCodeOutput& out) {
  locks_.*lock = !(locks_.*lock);
  out.locks_changed = true;
}

int ScanCodeTranslator::Planes() const {
  int planes = 0;
  for (const ModifierKey& m : kModifierKeys) {
    if (!down_[static_cast<std::size_t>(m.keycode)]) continue;
    const std::uint16_t entry = Entry(0, m.keycode);
    if (Type(entry) != kTypeShift) {
      planes |= m.plane;
      continue;
    }
    // The kernel's own shift numbers: left and right Shift and Ctrl count as the plain ones.
    const int value = Value(entry);
    if (value == 0 || value == 4 || value == 5) planes |= kShift;
    if (value == 1) planes |= kAltGr;
    if (value == 2 || value == 6 || value == 7) planes |= kCtrl;
    if (value == 3) planes |= kAlt;
  }
  return planes;
}

std::uint16_t ScanCodeTranslator::Entry(int plane, int keycode) const {
  if (plane < 0 || plane >= ConsoleKeymap::kPlanes || keycode < 0 ||
      keycode >= ConsoleKeymap::kKeys) {
    return ConsoleKeymap::kHole;
  }
  return keymap_.entries[static_cast<std::size_t>(plane)][static_cast<std::size_t>(keycode)];
}

// The character a key types: the PC's own for Esc, Enter, Tab, Backspace and the
// keypad; the console keymap's for the rest.
std::uint8_t ScanCodeTranslator::Character(pc::MakeCode scan, bool extended, int keycode,
                                           int planes) const {
  if (const auto own = PcCharacter(scan, extended, planes)) return *own;
  return KeymapCharacter(keycode, planes);
}

// The keys whose character the PC decides whatever the keymap says; nothing for the rest.
std::optional<std::uint8_t> ScanCodeTranslator::PcCharacter(pc::MakeCode scan, bool extended,
                                                            int planes) const {
  const bool shift = (planes & kShift) != 0;
  const bool ctrl = (planes & kCtrl) != 0;
  const bool alt = (planes & kAlt) != 0;
  if (const auto typed =
          pc::ControlKeyCharacter(scan, {.shift = shift, .ctrl = ctrl, .alt = alt})) {
    return typed;
  }
  if (extended) return scan == pc::MakeCode::kSlash ? '/' : 0;
  if (scan == pc::MakeCode::kPadStar) return '*';
  if (scan >= pc::MakeCode::kHome && scan <= pc::MakeCode::kDel) {
    const char pad = kKeypadDigits[static_cast<std::size_t>(scan - pc::MakeCode::kHome)];
    if (pad == '-' || pad == '+') return static_cast<std::uint8_t>(pad);
    return !ctrl && !alt && locks_.num != shift ? static_cast<std::uint8_t>(pad) : 0;
  }
  if (scan >= pc::MakeCode::kF1 || pc::IsModifierOrLock(scan)) return 0;
  return std::nullopt;
}

// The keymap's entry for the key in the shift state (Caps Lock shifts a letter), and
// the character of that entry: a Unicode entry's own, else its type's handler's.
std::uint8_t ScanCodeTranslator::KeymapCharacter(int keycode, int planes) const {
  const int plane = planes & (kShift | kAltGr | kCtrl);
  std::uint16_t entry = Entry(plane, keycode);
  if (Type(entry) == kTypeLetter && locks_.caps) entry = Entry(plane ^ kShift, keycode);
  if (Type(entry) >= kTypeCount) return FromUnicode(entry ^ 0xF000);
  return kEntryCharacters[static_cast<std::size_t>(Type(entry))](Value(entry));
}

std::optional<int> ScanCodeTranslator::ConsoleSwitch(int keycode, int planes) const {
  const std::uint16_t entry = Entry(planes & (kShift | kAltGr | kCtrl | kAlt), keycode);
  if (Type(entry) == kTypeConsole) return Value(entry) + 1;
  if (Type(entry) == kTypeSpecial && Value(entry) == kDecrementConsole)
    return ScanCodeOutput::kPreviousConsole;
  if (Type(entry) == kTypeSpecial && Value(entry) == kIncrementConsole)
    return ScanCodeOutput::kNextConsole;
  return std::nullopt;
}

}  // namespace terminal
