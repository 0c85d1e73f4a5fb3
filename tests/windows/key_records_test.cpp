// Console key records as PC keys: a table of records (as Windows and as wine send them)
// and the PC key each must give.
#include "windows/key_records.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;
using windows::KeyRecords;

KEY_EVENT_RECORD Record(WORD vk, WORD scan, wchar_t ch, DWORD state, bool down = true,
                        WORD repeat = 1) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = down ? TRUE : FALSE;
  record.wRepeatCount = repeat;
  record.wVirtualKeyCode = vk;
  record.wVirtualScanCode = scan;
  record.uChar.UnicodeChar = ch;
  record.dwControlKeyState = state;
  return record;
}

KeyEvent Key(MakeCode scan, bool extended, std::uint8_t ch, pc::Modifiers mods = {},
             KeyAction action = KeyAction::kPress) {
  KeyEvent key;
  key.scan = scan;
  key.extended = extended;
  key.ch = ch;
  key.mods = mods;
  key.action = action;
  return key;
}

constexpr pc::Modifiers kShift{true, false, false};
constexpr pc::Modifiers kCtrl{false, true, false};
constexpr pc::Modifiers kAlt{false, false, true};

struct Case {
  const char* what;
  KEY_EVENT_RECORD record;
  KeyEvent want;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class KeyRecordTest : public testing::TestWithParam<Case> {};

TEST_P(KeyRecordTest, GivesThePcKey) {
  KeyRecords records;
  std::vector<KeyEvent> got;
  records.Translate(GetParam().record, got);
  ASSERT_EQ(got.size(), 1U);
  const KeyEvent& want = GetParam().want;
  EXPECT_EQ(got[0].scan, want.scan);
  EXPECT_EQ(got[0].extended, want.extended);
  EXPECT_EQ(int(got[0].ch), int(want.ch));
  EXPECT_EQ(got[0].mods, want.mods);
  EXPECT_EQ(got[0].action, want.action);
}

INSTANTIATE_TEST_SUITE_P(
    Records, KeyRecordTest,
    testing::Values(
        Case{"a", Record('A', 0x1E, L'a', 0), Key(MakeCode::kA, false, 'a')},
        Case{"Shift+a, Caps Lock on", Record('A', 0x1E, L'a', SHIFT_PRESSED | CAPSLOCK_ON),
             Key(MakeCode::kA, false, 'a', kShift)},
        Case{"F1", Record(VK_F1, 0x3B, 0, 0), Key(MakeCode::kF1, false, 0)},
        Case{"Shift+F1", Record(VK_F1, 0x3B, 0, SHIFT_PRESSED),
             Key(MakeCode::kF1, false, 0, kShift)},
        Case{"Alt+F3 (right Alt)", Record(VK_F3, 0x3D, 0, RIGHT_ALT_PRESSED),
             Key(MakeCode::kF3, false, 0, kAlt)},
        Case{"Ctrl+C as a record", Record('C', 0x2E, 3, LEFT_CTRL_PRESSED),
             Key(MakeCode::kC, false, 3, kCtrl)},
        Case{"Enter with no character (wine's terminal backend)", Record(VK_RETURN, 0x1C, 0, 0),
             Key(MakeCode::kEnter, false, 13)},
        Case{"Esc with no character", Record(VK_ESCAPE, 0x01, 0, 0),
             Key(MakeCode::kEsc, false, 27)},
        Case{"Backspace with no character", Record(VK_BACK, 0x0E, 0, 0),
             Key(MakeCode::kBackspace, false, 8)},
        Case{"Ctrl+Enter keeps its line feed", Record(VK_RETURN, 0x1C, 10, LEFT_CTRL_PRESSED),
             Key(MakeCode::kEnter, false, 10, kCtrl)},
        Case{"the separate Home", Record(VK_HOME, 0x47, 0, ENHANCED_KEY),
             Key(MakeCode::kHome, true, 0)},
        Case{"keypad 7 with Num Lock", Record(VK_NUMPAD7, 0x47, L'7', NUMLOCK_ON),
             Key(MakeCode::kHome, false, '7')},
        Case{"keypad Home without Num Lock", Record(VK_HOME, 0x47, 0, 0),
             Key(MakeCode::kHome, false, 0)},
        Case{"keypad Enter", Record(VK_RETURN, 0x1C, L'\r', ENHANCED_KEY),
             Key(MakeCode::kEnter, true, 13)},
        Case{"Num Lock, which the console marks as a separate key",
             Record(VK_NUMLOCK, 0x45, 0, ENHANCED_KEY), Key(MakeCode::kNumLock, false, 0)},
        Case{"Ctrl+Num Lock under wine",
             Record(VK_NUMLOCK, 0x45, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED),
             Key(MakeCode::kNumLock, false, 0, kCtrl)},
        Case{"Ctrl+Num Lock as Windows reports it", Record(VK_PAUSE, 0x45, 0, LEFT_CTRL_PRESSED),
             Key(MakeCode::kNumLock, false, 0, kCtrl)},
        Case{"Pause", Record(VK_PAUSE, 0x45, 0, 0), Key(MakeCode::kPause, false, 0)},
        Case{"Ctrl+Break under wine (scan 45)", Record(VK_CANCEL, 0x45, 0, LEFT_CTRL_PRESSED),
             Key(MakeCode::kPause, false, 0, kCtrl)},
        Case{"Ctrl+Break on Windows (scan 46 E0)",
             Record(VK_CANCEL, 0x46, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
             Key(MakeCode::kPause, false, 0, kCtrl)},
        Case{"Ctrl+PrtSc", Record(VK_SNAPSHOT, 0x37, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
             Key(MakeCode::kPrtSc, true, 0, kCtrl)},
        Case{"AltGr+Q on a German layout types @",
             Record('Q', 0x10, L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
             Key(MakeCode::kQ, false, '@')},
        Case{"Ctrl+Alt+Q (no character) stays Ctrl+Alt",
             Record('Q', 0x10, 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED),
             Key(MakeCode::kQ, false, 0, {false, true, true})},
        Case{"e acute arrives as the PC's 130", Record(0, 0x12, L'\u00e9', 0),
             Key(MakeCode::kE, false, 130)},
        Case{"a character with no key (scan 0)", Record(0xE7, 0, L'\u00fc', 0),
             Key(MakeCode::kNone, false, 129)},
        Case{"right Shift, released", Record(VK_SHIFT, 0x36, 0, 0, false),
             Key(MakeCode::kRightShift, false, 0, {}, KeyAction::kRelease)}));

TEST(KeyRecords, AHeldKeyRepeatsUntilReleasedAndCountsEachRepeat) {
  KeyRecords records;
  std::vector<KeyEvent> got;
  records.Translate(Record(VK_F1, 0x3B, 0, 0), got);
  records.Translate(Record(VK_F1, 0x3B, 0, 0, true, 2), got);
  records.Translate(Record(VK_F1, 0x3B, 0, 0, false), got);
  records.Translate(Record(VK_F1, 0x3B, 0, 0), got);
  std::vector<KeyAction> actions;
  for (const auto& key : got) actions.push_back(key.action);
  EXPECT_EQ(actions, (std::vector{KeyAction::kPress, KeyAction::kRepeat, KeyAction::kRepeat,
                                  KeyAction::kRelease, KeyAction::kPress}));
}

TEST(KeyRecords, KeysHeldWhenTheFocusWentAreNewPressesAfterIt) {
  KeyRecords records;
  std::vector<KeyEvent> got;
  records.Translate(Record(VK_F1, 0x3B, 0, 0), got);
  records.ReleaseAll();
  records.Translate(Record(VK_F1, 0x3B, 0, 0), got);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[1].action, KeyAction::kPress);
}

TEST(KeyRecords, ARecordOfNoKeyGivesNothing) {
  KeyRecords records;
  std::vector<KeyEvent> got;
  records.Translate(Record(0xFF, 0, 0, 0), got);
  EXPECT_TRUE(got.empty());
}

}  // namespace
