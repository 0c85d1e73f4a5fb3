// Set-1 scan codes from the Linux console's raw keyboard to PC key events, with the
// characters of a US and a German console keymap.
#include "terminal/keys/scan_code_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "key_events.hpp"

namespace terminal {
namespace {

// Packs a keymap entry with the type in the high byte and the value in the low one, so
// Entry(kLetter, 'a') is 0x0B61. The value has to stay within 0 to 255, as larger bits would run
// into the type.
constexpr std::uint16_t Entry(int type, int value) {
  return static_cast<std::uint16_t>(type << 8 | value);
}
// Hands back a reference into the map, so callers assign through it. The plane is the sum of the
// held modifiers' weights: 1 Shift, 2 AltGr, 4 Ctrl, 8 Alt. Neither index is checked.
std::uint16_t& At(ConsoleKeymap& map, int plane, int keycode) {
  return map.entries[static_cast<std::size_t>(plane)][static_cast<std::size_t>(keycode)];
}

// Entry types as the Linux console keymap numbers them.
constexpr int kLatin = 0, kDead = 4, kConsole = 5, kShiftType = 7, kLetter = 11;

// One row of keys from `keycode` on: the plain and the shifted characters; letters can
// be shifted by Caps Lock and have their Ctrl codes. Characters beyond Latin-1 are
// given as the kernel gives Unicode entries.
void Row(ConsoleKeymap& map, int keycode, std::u32string_view plain, std::u32string_view shifted) {
  // The length of `plain` alone bounds the loop, so `shifted` must be at least as long. Keycodes
  // advance with the characters, which means a row can only fill consecutive keys.
  for (std::size_t i = 0; i < plain.size(); ++i, ++keycode) {
    for (auto [plane, ch] : {std::pair{0, plain[i]}, std::pair{1, shifted[i]}}) {
      // Of the characters beyond ASCII only ü counts as a letter here; ß is entered as kLatin,
      // since its shifted partner is '?' and not a capital.
      const bool letter =
          (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch == U'ü' || ch == U'Ü';
      // The XOR sets the top bits of a character that does not fit the low byte: U+20AC would
      // become 0xD0AC.
      std::uint16_t entry = ch > 0xFF ? static_cast<std::uint16_t>(ch ^ 0xF000)
                                      : Entry(letter ? kLetter : kLatin, int(ch));
      At(map, plane, keycode) = entry;
      // Both passes store the same code, as 'a' (0x61) and 'A' (0x41) each give 1. The limit keeps
      // ü out, whose low five bits would make a meaningless control code.
      if (letter && ch < 0x80) At(map, 4, keycode) = Entry(kLatin, int(ch) & 0x1F);
    }
  }
}

// What both layouts share: the modifiers, Alt+F1..F10 and Ctrl+Alt+F1..F10 switching
// consoles, the space bar.
ConsoleKeymap Common() {
  ConsoleKeymap map;
  // Each value is a bit number, and 1 shifted left by it is the plane the modifier adds: Ctrl is
  // 2, hence plane 4. Right Alt, keycode 100, gets the AltGr bit 1 rather than the Alt bit 3.
  for (auto [keycode, shift] : {std::pair{42, 0}, {54, 0}, {29, 2}, {97, 2}, {56, 3}, {100, 1}}) {
    At(map, 0, keycode) = Entry(kShiftType, shift);
  }
  // Consoles count from 0 in the entry, so F2 (keycode 60) holds 1, while the cases expect console
  // 2. Plane 12 is Ctrl's 4 plus Alt's 8.
  for (int n = 0; n < 10; ++n) {
    At(map, 8, 59 + n) = Entry(kConsole, n);
    At(map, 12, 59 + n) = Entry(kConsole, n);
  }
  At(map, 0, 57) = At(map, 1, 57) = Entry(kLatin, ' ');
  return map;
}

// The third row runs from 30 to 41, putting the backquote on 41, and the fourth starts at 43.
// Keycode 42 between them is left Shift, set by Common, and a longer row would overwrite it.
ConsoleKeymap Us() {
  ConsoleKeymap map = Common();
  Row(map, 2, U"1234567890-=", U"!@#$%^&*()_+");
  Row(map, 16, U"qwertyuiop[]", U"QWERTYUIOP{}");
  Row(map, 30, U"asdfghjkl;'`", U"ASDFGHJKL:\"~");
  Row(map, 43, U"\\zxcvbnm,./", U"|ZXCVBNM<>?");
  return map;
}

// The digit row stops at 12 and the third row at 38, leaving 13 and 41 free for the dead keys set
// below.
ConsoleKeymap German() {
  ConsoleKeymap map = Common();
  Row(map, 2, U"1234567890ß", U"!\"§$%&/()=?");
  Row(map, 16, U"qwertzuiopü+", U"QWERTZUIOPÜ*");
  Row(map, 30, U"asdfghjkl", U"ASDFGHJKL");
  Row(map, 43, U"#yxcvbnm,.-", U"'YXCVBNM;:_");
  At(map, 0, 13) = Entry(kDead, 1);  // acute
  At(map, 0, 41) = Entry(kDead, 2);  // circumflex
  // Characters in plane 2 are what sets this layout apart from the US one, where nothing is
  // entered there and the cases expect right Alt to act as plain Alt.
  At(map, 2, 16) = Entry(kLatin, '@');
  At(map, 2, 12) = Entry(kLatin, '\\');
  return map;
}

using key_events::Ext;
using key_events::kAlt;
using key_events::kCtrl;
using key_events::Key;
using key_events::kNoMods;
using key_events::kShift;
using key_events::Release;
using key_events::Repeat;

struct Case {
  const char* name;
  // A function, so that each test builds its own map when it runs.
  ConsoleKeymap (*keymap)();
  LockStates locks;
  // Raw bytes as the keyboard sends them. A zero byte in the literal would end the string early.
  std::string bytes;
  std::vector<pc::KeyEvent> keys;
  // Numbered from 1; empty when no console switch is expected.
  std::optional<int> switch_to = std::nullopt;
  // Defaults to the starting locks, so a case that leaves it out demands they stay unchanged. It
  // must be declared after `locks`, because members are initialised in declaration order.
  LockStates locks_after = locks;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of a dump
// of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ScanCodeKeys : public testing::TestWithParam<Case> {};

// One translator and one output serve the whole sequence, so prefixes, held modifiers and locks
// carry over between calls, and the events add up in `out` for a single comparison at the end.
TEST_P(ScanCodeKeys, GiveThePcKeysWithTheKeymapsCharacters) {
  const Case& c = GetParam();
  ScanCodeTranslator translator(c.keymap(), c.locks);
  ScanCodeOutput out;
  // Byte by byte: a read may end anywhere in a prefixed code.
  for (char byte : c.bytes) {
    // Plain char may be signed, so the cast brings 0x95 back to 149. The named variable gives the
    // span an address to point at.
    const auto b = static_cast<std::uint8_t>(byte);
    translator.Feed(std::span(&b, 1), out);
  }
  EXPECT_EQ(out.keys, c.keys);
  EXPECT_EQ(out.switch_to, c.switch_to);
  EXPECT_EQ(translator.locks(), c.locks_after);
  // The change flag must agree with the locks themselves: Ctrl+NumLock, for one, expects it to
  // stay false.
  EXPECT_EQ(out.locks_changed, c.locks_after != c.locks);
}

constexpr LockStates kNoLocks{};
constexpr LockStates kCaps{.caps = true};
constexpr LockStates kNum{.num = true};

// A release is the make code with 0x80 added: 0x15 pressed, 0x95 released. Make codes name the
// key's place on a US board, so German 0x15 is kY carrying 'z'. In AltF2SwitchesToConsole2 the
// press of F2 yields the switch and no key event, yet its release is still reported. Names may
// hold only letters and digits and must differ, as they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanCodeKeys,
    testing::Values(
        Case{"UsY",
             Us,
             kNoLocks,
             "\x15\x95",
             {Key(pc::MakeCode::kY, 'y'), Release(Key(pc::MakeCode::kY, 'y'))}},
        Case{"GermanZWhereUsHasY",
             German,
             kNoLocks,
             "\x15\x2c",
             {Key(pc::MakeCode::kY, 'z'), Key(pc::MakeCode::kZ, 'y')}},
        Case{"GermanShiftedZ",
             German,
             kNoLocks,
             "\x2a\x15\x95\xaa",
             {Key(pc::MakeCode::kLeftShift, 0, kShift), Key(pc::MakeCode::kY, 'Z', kShift),
              Release(Key(pc::MakeCode::kY, 'Z', kShift)), Release(Key(pc::MakeCode::kLeftShift))}},
        Case{"GermanSharpSAndUmlautInCodePage437",
             German,
             kNoLocks,
             "\x0c\x1a",
             {Key(pc::MakeCode::kMinus, 0xE1), Key(pc::MakeCode::kLeftBracket, 0x81)}},
        Case{"GermanDeadCircumflexTypesItself",
             German,
             kNoLocks,
             "\x29",
             {Key(pc::MakeCode::kBackquote, '^')}},
        Case{"GermanAltGrQIsAt",
             German,
             kNoLocks,
             "\xe0\x38\x10\x90\xe0\xb8",
             {Ext(pc::MakeCode::kAlt, 0, kAlt), Key(pc::MakeCode::kQ, '@'),
              Release(Key(pc::MakeCode::kQ, '@')), Release(Ext(pc::MakeCode::kAlt))}},
        Case{"RightAltWithoutAltGrCharactersIsAlt",
             Us,
             kNoLocks,
             "\xe0\x38\x3d",
             {Ext(pc::MakeCode::kAlt, 0, kAlt), Key(pc::MakeCode::kF3, 0, kAlt)}},
        Case{"CapsLockShiftsLettersOnlyAndLightsUp",
             Us,
             kNoLocks,
             "\x3a\xba\x1e\x02",
             {Key(pc::MakeCode::kCapsLock), Release(Key(pc::MakeCode::kCapsLock)),
              Key(pc::MakeCode::kA, 'A'), Key(pc::MakeCode::k1, '1')},
             std::nullopt,
             kCaps},
        Case{"ShiftUndoesCapsLock",
             Us,
             kCaps,
             "\x36\x1e",
             {Key(pc::MakeCode::kRightShift, 0, kShift), Key(pc::MakeCode::kA, 'a', kShift)}},
        Case{"CtrlLetterIsItsControlCode",
             Us,
             kNoLocks,
             "\x1d\x1e",
             {Key(pc::MakeCode::kCtrl, 0, kCtrl), Key(pc::MakeCode::kA, 1, kCtrl)}},
        Case{"HeldKeyRepeatsItsMake",
             Us,
             kNoLocks,
             "\x3b\x3b\x3b\xbb",
             {Key(pc::MakeCode::kF1), Repeat(Key(pc::MakeCode::kF1)),
              Repeat(Key(pc::MakeCode::kF1)), Release(Key(pc::MakeCode::kF1))}},
        Case{
            "PauseIsOneKey", Us, kNoLocks, "\xe1\x1d\x45\xe1\x9d\xc5", {Key(pc::MakeCode::kPause)}},
        Case{
            "CtrlBreakIsCtrlWithTheExtendedScrollLock",
            Us,
            kNoLocks,
            "\x1d\xe0\x46\xe0\xc6\x9d",
            {Key(pc::MakeCode::kCtrl, 0, kCtrl), Ext(pc::MakeCode::kScrollLock, 0, kCtrl),
             Release(Ext(pc::MakeCode::kScrollLock, 0, kCtrl)), Release(Key(pc::MakeCode::kCtrl))}},
        Case{"CtrlNumLockLeavesNumLockAlone",
             Us,
             kNoLocks,
             "\x1d\x45",
             {Key(pc::MakeCode::kCtrl, 0, kCtrl), Key(pc::MakeCode::kNumLock, 0, kCtrl)}},
        Case{"PrintScreenWithoutItsFakeShift",
             Us,
             kNoLocks,
             "\x1d\xe0\x2a\xe0\x37",
             {Key(pc::MakeCode::kCtrl, 0, kCtrl), Ext(pc::MakeCode::kPrtSc, 0, kCtrl)}},
        Case{"KeypadIsCursorKeysWithoutNumLock",
             Us,
             kNoLocks,
             "\x47\xe0\x47",
             {Key(pc::MakeCode::kHome), Ext(pc::MakeCode::kHome)}},
        Case{"NumLockMakesKeypadDigits",
             Us,
             kNoLocks,
             "\x45\xc5\x47\x53",
             {Key(pc::MakeCode::kNumLock), Release(Key(pc::MakeCode::kNumLock)),
              Key(pc::MakeCode::kHome, '7'), Key(pc::MakeCode::kDel, '.')},
             std::nullopt,
             kNum},
        Case{"ScrollLockLightsUp",
             Us,
             kNoLocks,
             "\x46",
             {Key(pc::MakeCode::kScrollLock)},
             std::nullopt,
             LockStates{.scroll = true}},
        Case{
            "PcControlKeys",
            Us,
            kNoLocks,
            "\x01\x1c\x0f\x0e\xe0\x1c",
            {Key(pc::MakeCode::kEsc, 27), Key(pc::MakeCode::kEnter, 13), Key(pc::MakeCode::kTab, 9),
             Key(pc::MakeCode::kBackspace, 8), Ext(pc::MakeCode::kEnter, 13)}},
        Case{"AltF2SwitchesToConsole2",
             Us,
             kNoLocks,
             "\x38\x3c\xbc\xb8",
             {Key(pc::MakeCode::kAlt, 0, kAlt), Release(Key(pc::MakeCode::kF2, 0, kAlt)),
              Release(Key(pc::MakeCode::kAlt))},
             2},
        Case{"CtrlAltF3SwitchesToConsole3",
             German,
             kNoLocks,
             "\x1d\x38\x3d",
             {Key(pc::MakeCode::kCtrl, 0, kCtrl),
              Key(pc::MakeCode::kAlt, 0, pc::Modifiers{.ctrl = true, .alt = true})},
             3},
        Case{"AltLetterKeepsItsKey",
             Us,
             kNoLocks,
             "\x38\x1e",
             {Key(pc::MakeCode::kAlt, 0, kAlt), Key(pc::MakeCode::kA, 'a', kAlt)}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace terminal
