// The key-trap state machine, the watcher's rules and ReadKeyNoWait, driven directly.
#include "console/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/error_codes.hpp"

namespace console {
namespace {

namespace scan = platform::scan;
using platform::KeyAction;
using platform::KeyEvent;

class NoKeys final : public KeySource {
 public:
  void StartWatcher(Keyboard&) override {}
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(Keyboard& keyboard) override { keyboard.OnInputEnd(); }
};

KeyEvent F(int n, platform::Modifiers mods = {}) {
  KeyEvent key;
  key.scan = static_cast<std::uint8_t>(scan::kF1 + n - 1);
  key.mods = mods;
  return key;
}

KeyEvent Char(char ch, std::uint8_t make = 0) {
  KeyEvent key;
  key.ch = static_cast<std::uint8_t>(ch);
  key.scan = make;
  return key;
}

KeyEvent Key(std::uint8_t make, platform::Modifiers mods = {}, bool extended = false) {
  KeyEvent key;
  key.scan = make;
  key.mods = mods;
  key.extended = extended;
  return key;
}

KeyEvent Released(KeyEvent key) {
  key.action = KeyAction::kRelease;
  return key;
}

// Handlers record their runs; a hook lets a test press keys inside a handler.
std::vector<int> runs;
Keyboard* current = nullptr;
std::function<void(int)> during_handler;

template <int N>
void Record() {
  runs.push_back(N);
  if (during_handler) {
    auto hook = during_handler;
    during_handler = nullptr;
    hook(N);
  }
  current->CheckKeyTraps();  // a statement inside the handler
}

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() : keyboard(keys, true) {
    runs.clear();
    current = &keyboard;
    during_handler = nullptr;
    keyboard.ResetKeyTraps();
  }
  void Arm(std::initializer_list<int> numbers) {
    static const console::Handler kHandlers[] = {nullptr,    Record<1>, Record<2>, Record<3>,
                                        Record<4>, Record<5>, Record<6>};
    for (const int n : numbers) keyboard.SetKeyHandler(n, kHandlers[n]);
    for (const int n : numbers) keyboard.KeyTrapOn(n);
  }
  // Statement boundaries until nothing more runs.
  void Boundaries(int count = 8) {
    for (int i = 0; i < count; ++i) keyboard.CheckKeyTraps();
  }
  std::vector<std::string> ReadAll() {
    std::vector<std::string> texts;
    for (std::string t = keyboard.ReadKeyNoWait(); !t.empty(); t = keyboard.ReadKeyNoWait()) {
      texts.push_back(t);
    }
    return texts;
  }

  NoKeys keys;
  Keyboard keyboard;
};

TEST_F(KeyboardTest, PressesBetweenTwoBoundariesMerge) {
  Arm({1});
  for (int i = 0; i < 3; ++i) keyboard.OnKey(F(1));
  Boundaries();
  EXPECT_EQ(runs, std::vector<int>{1});
  EXPECT_TRUE(ReadAll().empty()) << "a trapped key never reaches the queue";
}

TEST_F(KeyboardTest, SameKeyDuringItsHandlerRunsOnceMore) {
  Arm({1});
  during_handler = [this](int) {
    for (int i = 0; i < 3; ++i) keyboard.OnKey(F(1));
  };
  keyboard.OnKey(F(1));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 1}));
}

TEST_F(KeyboardTest, OtherKeysWaitForTheRunningHandler) {
  Arm({1, 2, 3});
  during_handler = [this](int) {
    keyboard.OnKey(F(3));
    keyboard.CheckKeyTraps();  // collected here, but not started inside handler 1
    keyboard.OnKey(F(2));
  };
  keyboard.OnKey(F(1));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 3, 2}));
}

TEST_F(KeyboardTest, KeysCollectedTogetherRunInAscendingOrder) {
  Arm({1, 2, 3, 4});
  keyboard.OnKey(F(4));
  keyboard.OnKey(F(1));
  keyboard.OnKey(F(3));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 3, 4}));
}

TEST_F(KeyboardTest, ModifiedFunctionKeysMatchTheirTrapReleasesNever) {
  Arm({1});
  keyboard.OnKey(F(1, {.shift = true}));
  Boundaries();
  keyboard.OnKey(F(1, {.ctrl = true}));
  Boundaries();
  keyboard.OnKey(F(1, {.alt = true}));
  Boundaries();
  keyboard.OnKey(Released(F(1)));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 1, 1}));
}

TEST_F(KeyboardTest, KeysBeforeTheTrapIsOnStayInTheQueue) {
  keyboard.OnKey(F(1));
  Arm({1});
  Boundaries();
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{std::string{'\0', 59}}));
}

TEST_F(KeyboardTest, ReadKeyNoWaitTranslations) {
  keyboard.OnKey(Char('a', scan::kA));
  keyboard.OnKey(F(1));
  keyboard.OnKey(F(1, {.shift = true}));
  keyboard.OnKey(F(1, {.ctrl = true}));
  keyboard.OnKey(F(1, {.alt = true}));
  keyboard.OnKey(Key(scan::kUp, {}, /*extended=*/true));
  keyboard.OnKey(Key(scan::kUp, {.ctrl = true}, true));        // only 101-key keyboards: dropped
  keyboard.OnKey(Key(scan::kScrollLock, {.ctrl = true}));      // Ctrl+Break: dropped
  keyboard.OnKey(Key(scan::kLeftShift));                       // alone: nothing
  keyboard.OnKey(Released(Char('b', 0x30)));                   // releases: nothing
  keyboard.OnKey(Char(3, 0x2E));                               // Ctrl+C
  keyboard.OnKey(Char('q', 0x10));
  keyboard.OnKey(Key(0x10, {.alt = true}));                    // Alt+Q
  keyboard.OnKey(Key(scan::kEnd, {.ctrl = true}, true));
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{"a", {'\0', 59}, {'\0', 84}, {'\0', 94},
                                                  {'\0', 104}, {'\0', 72}, "\x03", "q",
                                                  {'\0', 16}, {'\0', 117}}));
}

TEST_F(KeyboardTest, Code253GivesTheEmptyText) {
  keyboard.OnKey(Char(static_cast<char>(253)));
  keyboard.OnKey(Char('x'));
  EXPECT_EQ(keyboard.ReadKeyNoWait(), "");
  EXPECT_EQ(keyboard.ReadKeyNoWait(), "x");
}

TEST_F(KeyboardTest, PrinterEchoTogglesAtTheNextBoundary) {
  const KeyEvent ctrl_prtsc = Key(scan::kPrtSc, {.ctrl = true}, true);
  keyboard.OnKey(ctrl_prtsc);
  EXPECT_FALSE(keyboard.printer_echo());
  keyboard.CheckKeyTraps();
  EXPECT_TRUE(keyboard.printer_echo());
  keyboard.OnKey(ctrl_prtsc);
  keyboard.CheckKeyTraps();
  EXPECT_FALSE(keyboard.printer_echo());
  // The key also reaches the queue as Ctrl+PrtSc.
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{{'\0', 114}, {'\0', 114}}));
}

TEST_F(KeyboardTest, PauseHoldsTheProgramUntilAnotherKey) {
  Arm({1});
  int waits = 0;
  keyboard.SetBeforeWait([&] {
    ++waits;
    // While paused: F1 is latched but does not end the pause; Shift passes; Space ends it.
    if (waits == 1) {
      keyboard.OnKey(F(1));
      keyboard.OnKey(Key(scan::kLeftShift));
      keyboard.OnKey(Key(scan::kIns, {}, true));
    } else if (waits == 2) {
      keyboard.OnKey(Char(' ', scan::kSpace));
    }
  });
  keyboard.OnKey(Key(scan::kNumLock, {.ctrl = true}));
  keyboard.CheckKeyTraps();
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(runs, std::vector<int>{1});
  EXPECT_TRUE(ReadAll().empty()) << "the key that ended the pause is discarded";
}

TEST_F(KeyboardTest, KeyNumbersOutOfRangeAreIllegal) {
  for (const int n : {-1, 0, 26, 29, 32, 1000}) {
    EXPECT_THROW(keyboard.KeyTrapOn(n), ServiceFailure) << n;
    EXPECT_THROW(keyboard.SetKeyHandler(n, nullptr), ServiceFailure) << n;
  }
  for (const int n : {1, 14, 25, 30, 31}) EXPECT_NO_THROW(keyboard.KeyTrapOn(n)) << n;
}

// The idle loop blocks instead of spinning: after a pass that changed nothing the
// boundary waits, and a key pressed meanwhile is answered at once.
TEST_F(KeyboardTest, IdleLoopWaitsForNews) {
  Arm({1});
  int waits = 0;
  keyboard.SetBeforeWait([&] {
    ++waits;
    keyboard.OnKey(F(1));
  });
  for (int i = 0; i < Keyboard::kIdleStatements + 1 && runs.empty(); ++i) {
    keyboard.CheckKeyTraps();
    keyboard.KeyTrapOn(1);  // changes nothing
  }
  keyboard.CheckKeyTraps();
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(runs, std::vector<int>{1});
}

TEST_F(KeyboardTest, IdleLoopEndsWhenTheInputHasEnded) {
  Arm({1});
  keyboard.OnKey(F(1));
  keyboard.OnInputEnd();
  auto idle_pass = [this] {
    for (int i = 0; i < Keyboard::kIdleStatements; ++i) {
      keyboard.CheckKeyTraps();
      keyboard.KeyTrapOn(1);
    }
  };
  idle_pass();
  EXPECT_EQ(runs, std::vector<int>{1}) << "pending handlers run before the end";
  EXPECT_THROW(idle_pass(), EndOfInput);
}

TEST_F(KeyboardTest, LineInputWaitsCollectButStartNoHandler) {
  Arm({1});
  keyboard.SetBeforeWait([&] {
    keyboard.OnKey(F(1));
    keyboard.OnKey(Char('y'));
  });
  EXPECT_EQ(keyboard.WaitKey().ch, 'y');
  EXPECT_TRUE(runs.empty());
  keyboard.CheckKeyTraps();
  EXPECT_EQ(runs, std::vector<int>{1});
}

TEST_F(KeyboardTest, AfterTheEndEveryKeyReachesTheQueue) {
  Arm({1});
  keyboard.CloseDispatch();
  keyboard.OnKey(F(1));
  keyboard.CheckKeyTraps();
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(keyboard.KeyWaiting());
}

}  // namespace
}  // namespace console
