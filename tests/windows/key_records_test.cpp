// Console key records as PC keys: a table of records (as Windows and as wine send them)
// and the PC key each must give.
#include "windows/key_records.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "key_events.hpp"

namespace {

using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;
using windows::KeyRecords;

// Feeds hand-built console key records to KeyRecords and checks the key events that come out.
// Record fills in a record, pressed once unless told otherwise; Case pairs it with the event
// wanted, and one parameterised test runs the whole table, each row on a fresh translator. Two of
// the tests after the table keep one translator over several records, because whether a press is
// new or a repeat depends on the keys already held.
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

using key_events::Ext;
using key_events::kAlt;
using key_events::kCtrl;
using key_events::Key;
using key_events::kShift;
using key_events::Release;

struct Case {
  const char* what;
  KEY_EVENT_RECORD record;
  KeyEvent want;
};

// GoogleTest finds this by argument lookup, so it must stay in Case's namespace; without it a
// failing row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class KeyRecordTest : public testing::TestWithParam<Case> {};

// The translator is new for each row, so no key is held yet and a key-down record must come out as
// a press. The size is asserted first because the checks below index got[0].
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

// Several rows are best read against each other. Enter without a character gives 13, but 10 with
// Ctrl. Left Ctrl with right Alt and the character '@' loses both modifiers, while Ctrl+Alt+Q
// without a character keeps both. Scan 0x47 is extended when ENHANCED_KEY is set and plain on the
// keypad, yet Num Lock comes out plain in spite of that flag. The last row is a release with no
// press before it, which must still be reported.
INSTANTIATE_TEST_SUITE_P(
    Records, KeyRecordTest,
    testing::Values(
        Case{"a", Record('A', 0x1E, L'a', 0), Key(MakeCode::kA, 'a')},
        Case{"Shift+a, Caps Lock on", Record('A', 0x1E, L'a', SHIFT_PRESSED | CAPSLOCK_ON),
             Key(MakeCode::kA, 'a', kShift)},
        Case{"F1", Record(VK_F1, 0x3B, 0, 0), Key(MakeCode::kF1)},
        Case{"Shift+F1", Record(VK_F1, 0x3B, 0, SHIFT_PRESSED), Key(MakeCode::kF1, 0, kShift)},
        Case{"Alt+F3 (right Alt)", Record(VK_F3, 0x3D, 0, RIGHT_ALT_PRESSED),
             Key(MakeCode::kF3, 0, kAlt)},
        Case{"Ctrl+C as a record", Record('C', 0x2E, 3, LEFT_CTRL_PRESSED),
             Key(MakeCode::kC, 3, kCtrl)},
        Case{"Enter with no character (wine's terminal backend)", Record(VK_RETURN, 0x1C, 0, 0),
             Key(MakeCode::kEnter, 13)},
        Case{"Esc with no character", Record(VK_ESCAPE, 0x01, 0, 0), Key(MakeCode::kEsc, 27)},
        Case{"Backspace with no character", Record(VK_BACK, 0x0E, 0, 0),
             Key(MakeCode::kBackspace, 8)},
        Case{"Ctrl+Enter with no character", Record(VK_RETURN, 0x1C, 0, LEFT_CTRL_PRESSED),
             Key(MakeCode::kEnter, 10, kCtrl)},
        Case{"Shift+Tab with no character", Record(VK_TAB, 0x0F, 0, SHIFT_PRESSED),
             Key(MakeCode::kTab, 0, kShift)},
        Case{"Tab with no character", Record(VK_TAB, 0x0F, 0, 0), Key(MakeCode::kTab, 9)},
        Case{"Ctrl+Enter keeps its line feed", Record(VK_RETURN, 0x1C, 10, LEFT_CTRL_PRESSED),
             Key(MakeCode::kEnter, 10, kCtrl)},
        Case{"the separate Home", Record(VK_HOME, 0x47, 0, ENHANCED_KEY), Ext(MakeCode::kHome)},
        Case{"keypad 7 with Num Lock", Record(VK_NUMPAD7, 0x47, L'7', NUMLOCK_ON),
             Key(MakeCode::kHome, '7')},
        Case{"keypad Home without Num Lock", Record(VK_HOME, 0x47, 0, 0), Key(MakeCode::kHome)},
        Case{"keypad Enter", Record(VK_RETURN, 0x1C, L'\r', ENHANCED_KEY),
             Ext(MakeCode::kEnter, 13)},
        Case{"Num Lock, which the console marks as a separate key",
             Record(VK_NUMLOCK, 0x45, 0, ENHANCED_KEY), Key(MakeCode::kNumLock)},
        Case{"Ctrl+Num Lock under wine",
             Record(VK_NUMLOCK, 0x45, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED),
             Key(MakeCode::kNumLock, 0, kCtrl)},
        Case{"Ctrl+Num Lock as Windows reports it", Record(VK_PAUSE, 0x45, 0, LEFT_CTRL_PRESSED),
             Key(MakeCode::kNumLock, 0, kCtrl)},
        Case{"Pause", Record(VK_PAUSE, 0x45, 0, 0), Key(MakeCode::kPause)},
        Case{"Ctrl+Break under wine (scan 45)", Record(VK_CANCEL, 0x45, 0, LEFT_CTRL_PRESSED),
             Key(MakeCode::kPause, 0, kCtrl)},
        Case{"Ctrl+Break on Windows (scan 46 E0)",
             Record(VK_CANCEL, 0x46, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
             Key(MakeCode::kPause, 0, kCtrl)},
        Case{"Ctrl+PrtSc", Record(VK_SNAPSHOT, 0x37, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
             Ext(MakeCode::kPrtSc, 0, kCtrl)},
        Case{"AltGr+Q on a German layout types @",
             Record('Q', 0x10, L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
             Key(MakeCode::kQ, '@')},
        Case{"Ctrl+Alt+Q (no character) stays Ctrl+Alt",
             Record('Q', 0x10, 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED),
             Key(MakeCode::kQ, 0, {.ctrl = true, .alt = true})},
        Case{"e acute arrives as the PC's 130", Record(0, 0x12, L'\u00e9', 0),
             Key(MakeCode::kE, 130)},
        Case{"a character with no key (scan 0)", Record(0xE7, 0, L'\u00fc', 0),
             Key(MakeCode::kNone, 129)},
        Case{"right Shift, released", Record(VK_SHIFT, 0x36, 0, 0, false),
             Release(Key(MakeCode::kRightShift))}));

// Four records give five events: the second down record has a repeat count of 2 and so yields two
// repeats. The release clears the held key, which makes the last down record a press again.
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

// ReleaseAll takes no list and adds no event, so two events are expected from two records. Had the
// key stayed held, the second would be a repeat.
TEST(KeyRecords, KeysHeldWhenTheFocusWentAreNewPressesAfterIt) {
  KeyRecords records;
  std::vector<KeyEvent> got;
  records.Translate(Record(VK_F1, 0x3B, 0, 0), got);
  records.ReleaseAll();
  records.Translate(Record(VK_F1, 0x3B, 0, 0), got);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[1].action, KeyAction::kPress);
}

// Scan 0 alone is not enough to drop a record: the table's row with scan 0 and a character still
// gives an event. Here there is neither scan code nor character.
TEST(KeyRecords, ARecordOfNoKeyGivesNothing) {
  KeyRecords records;
  std::vector<KeyEvent> got;
  records.Translate(Record(0xFF, 0, 0, 0), got);
  EXPECT_TRUE(got.empty());
}

}  // namespace
