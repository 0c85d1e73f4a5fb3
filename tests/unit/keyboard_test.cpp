// The key-trap state machine, the watcher's rules and ReadKeyNoWait, driven directly.
#include "console/keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/error_codes.hpp"
#include "key_events.hpp"
#ifdef _WIN32
#include "windows/wake_count.hpp"
#else
#include "terminal/keys/wake_counter.hpp"
#endif

namespace console {
namespace {

using key_events::Alt;
using key_events::Ctrl;
using key_events::Ext;
using key_events::FunctionKey;
using key_events::Key;
using key_events::Release;
using key_events::Shift;
using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;

// The tests press keys by calling OnKey themselves, so this source starts no watcher and yields no
// byte. Pump only tells the keyboard that the input has ended.
class NoKeys final : public pc::KeySource {
 public:
  void StartWatcher(pc::KeySink&) override {}
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& keyboard) override { keyboard.OnInputEnd(); }
};

// The two-character text of a key without a character, by its decimal scan code.
std::string Two(int code) { return {'\0', static_cast<char>(code)}; }

// Handlers record their runs; a hook lets a test press keys inside a handler.
std::vector<int> runs;
// Record is a free function and has no fixture to reach, so the fixture's constructor points this
// at the keyboard of the running test. It is valid only while that fixture lives.
Keyboard* current = nullptr;
// Runs once, inside the next handler that starts, and gets that handler's number. Record clears it
// before calling it.
std::function<void(int)> during_handler;

// One function for each N, so the numbers in runs tell which handler ran.
template <int N>
void Record() {
  // Recorded before the hook and the nested boundary, so runs lists the handlers in the order they
  // started.
  runs.push_back(N);
  if (during_handler) {
    // The hook is copied and cleared before the call. A hook may press the key of its own handler,
    // which then runs again; if the hook were still set, it would press once more in every run and
    // the handler would never come to rest.
    auto hook = during_handler;
    during_handler = nullptr;
    hook(N);
  }
  current->CheckKeyTraps();  // a statement inside the handler
}

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() : keyboard(keys, wait, true) {
    // The globals outlive each test, so records and hooks left by the test before must go first.
    runs.clear();
    current = &keyboard;
    during_handler = nullptr;
    keyboard.ResetKeyTraps();
  }
  // Each number is both a trap number and an index into kHandlers, so only 1 to 6 may be passed.
  // All handlers are set before the first trap is turned on.
  void Arm(std::initializer_list<int> numbers) {
    static const console::Handler kHandlers[] = {nullptr,   Record<1>, Record<2>, Record<3>,
                                                 Record<4>, Record<5>, Record<6>};
    for (const int n : numbers) keyboard.SetKeyHandler(n, kHandlers[n]);
    for (const int n : numbers) keyboard.KeyTrapOn(n);
  }
  // Statement boundaries until nothing more runs.
  void Boundaries(int count = 8) {
    // A fixed count rather than a test for quiet. The tests that call this expect at most three
    // handler runs from one call, so eight boundaries suffice even if each starts a single
    // handler.
    for (int i = 0; i < count; ++i) keyboard.CheckKeyTraps();
  }
  std::vector<std::string> ReadAll() {
    std::vector<std::string> texts;
    // An empty text is what an empty queue gives, so it ends the loop. The text of a key without a
    // character starts with a zero character but has length two, so it does not stop the reading.
    for (std::string t = keyboard.ReadKeyNoWait(); !t.empty(); t = keyboard.ReadKeyNoWait()) {
      texts.push_back(t);
    }
    return texts;
  }

  NoKeys keys;
  // Each platform's own wait, which the keyboard sleeps on there.
#ifdef _WIN32
  windows::WakeCount wait;
#else
  terminal::WakeCounter wait;
#endif
  // Declared after keys and wait because it is constructed from both; members are built in the
  // order of declaration and destroyed in reverse, so both outlive it.
  Keyboard keyboard;
};

TEST_F(KeyboardTest, PressesBetweenTwoBoundariesMerge) {
  Arm({1});
  // No boundary comes between the presses, so the trap becomes due with the first and the other
  // two add nothing: one run, not three.
  for (int i = 0; i < 3; ++i) keyboard.OnKey(FunctionKey(1));
  Boundaries();
  EXPECT_EQ(runs, std::vector<int>{1});
  EXPECT_TRUE(ReadAll().empty()) << "a trapped key never reaches the queue";
}

TEST_F(KeyboardTest, SameKeyDuringItsHandlerRunsOnceMore) {
  Arm({1});
  // The three presses arrive while trap 1 is stopped by its own handler. They are remembered as
  // one, the trap is due again when the handler returns, and the second run finds no hook: two
  // runs in all.
  during_handler = [this](int) {
    for (int i = 0; i < 3; ++i) keyboard.OnKey(FunctionKey(1));
  };
  keyboard.OnKey(FunctionKey(1));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 1}));
}

// Key 3 is collected by the boundary inside the hook, key 2 only by the later one at the end of
// Record. Ascending order holds within one collection, so 3 still runs before 2.
TEST_F(KeyboardTest, OtherKeysWaitForTheRunningHandler) {
  Arm({1, 2, 3});
  during_handler = [this](int) {
    keyboard.OnKey(FunctionKey(3));
    keyboard.CheckKeyTraps();  // collected here, but not started inside handler 1
    keyboard.OnKey(FunctionKey(2));
  };
  keyboard.OnKey(FunctionKey(1));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 3, 2}));
}

TEST_F(KeyboardTest, KeysCollectedTogetherRunInAscendingOrder) {
  // Trap 2 is on but its key is never pressed, so it must be missing from the runs. The keys are
  // pressed as 4, 1, 3 with no boundary between, and the order of pressing does not count.
  Arm({1, 2, 3, 4});
  keyboard.OnKey(FunctionKey(4));
  keyboard.OnKey(FunctionKey(1));
  keyboard.OnKey(FunctionKey(3));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 3, 4}));
}

TEST_F(KeyboardTest, ModifiedFunctionKeysMatchTheirTrapReleasesNever) {
  Arm({1});
  keyboard.OnKey(FunctionKey(1, {.shift = true}));
  // A boundary after each press keeps the presses from merging, so three modified presses give
  // three runs and the release adds none.
  Boundaries();
  keyboard.OnKey(FunctionKey(1, {.ctrl = true}));
  Boundaries();
  keyboard.OnKey(FunctionKey(1, {.alt = true}));
  Boundaries();
  keyboard.OnKey(Release(FunctionKey(1)));
  Boundaries();
  EXPECT_EQ(runs, (std::vector<int>{1, 1, 1}));
}

TEST_F(KeyboardTest, KeysBeforeTheTrapIsOnStayInTheQueue) {
  // Pressed while the trap is off, so the key goes to the queue. Turning the trap on afterwards
  // does not take it back out: no handler runs, and the key still reads as code 59.
  keyboard.OnKey(FunctionKey(1));
  Arm({1});
  Boundaries();
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{Two(59)}));
}

// Every key number a trap can have, with the key that presses it. The separate cursor
// keys of a 101-key keyboard match none.
struct TrapKey {
  const char* name;
  KeyEvent key;
  int number;
};
// Some rows hold a modifier to show that it does not matter to the match: Ctrl with keypad Left
// still presses the trap of kPadLeft.
const TrapKey kTrapKeys[] = {
    {"F1", FunctionKey(1), key_number::kF1},
    {"Shift+F10", FunctionKey(10, {.shift = true}), key_number::kF10},
    {"keypad Up", Key(MakeCode::kUp), key_number::kPadUp},
    {"keypad Left", Ctrl(Key(MakeCode::kLeft)), key_number::kPadLeft},
    {"keypad Right", Key(MakeCode::kRight), key_number::kPadRight},
    {"keypad Down", Shift(Key(MakeCode::kDown)), key_number::kPadDown},
    {"F11", FunctionKey(11), key_number::kF11},
    {"F12", FunctionKey(12, {.ctrl = true}), key_number::kF12},
};

// All rows share one handler, which takes no argument, so the number to record comes through this
// variable. It must be set before the boundary that runs the handler.
int trapped_number = 0;
void RecordTrappedNumber() { runs.push_back(trapped_number); }

TEST_F(KeyboardTest, EveryTrapKeyRunsTheHandlerOfItsNumber) {
  for (const TrapKey& trap : kTrapKeys) {
    SCOPED_TRACE(trap.name);
    // Turns off the trap of the row before, so that only this row's trap can take a key.
    keyboard.ResetKeyTraps();
    runs.clear();
    trapped_number = trap.number;
    keyboard.SetKeyHandler(trap.number, RecordTrappedNumber);
    keyboard.KeyTrapOn(trap.number);
    keyboard.OnKey(trap.key);
    // The same key again, now marked as extended. For a cursor key this is the separate key, which
    // no trap takes; for a function key the mark changes nothing, and the press merges with the
    // first.
    KeyEvent separate = trap.key;
    separate.extended = true;
    keyboard.OnKey(separate);
    Boundaries();
    EXPECT_EQ(runs, std::vector<int>{trap.number});
    // The keypad numbers lie between kF10 and kF11, so whatever is outside that gap is a function
    // key. There both presses are trapped and the queue stays empty; for a keypad key the separate
    // one is left as a single text.
    const bool function_key = trap.number <= key_number::kF10 || trap.number >= key_number::kF11;
    EXPECT_EQ(ReadAll().size(), function_key ? 0u : 1u) << "the separate key is not taken";
  }
}

// A key press and the text ReadKeyNoWait gives for it, the second character of a
// two-character text being the PC's documented scan code (decimal); nothing for keys it
// drops.
struct KeyText {
  const char* name;
  KeyEvent key;
  // No value means that the press leaves nothing to read.
  std::optional<std::string> text;
};
// For F1 to F10 the codes rise by one a key from 59 plain, 84 with Shift, 94 with Ctrl and 104
// with Alt, so the rows test both ends of each run: Shift+F10 is 84 + 9 = 93. F11 and F12 follow
// in pairs from 133 in the same order of modifiers.
const KeyText kKeyTexts[] = {
    {"a", Key(MakeCode::kA, 'a'), "a"},
    {"Ctrl+2", Ctrl(Key(MakeCode::k2)), Two(3)},
    {"Shift+Tab", Shift(Key(MakeCode::kTab)), Two(15)},
    {"Alt+Q", Alt(Key(MakeCode::kQ)), Two(16)},
    {"Alt+P", Alt(Key(MakeCode::kP)), Two(25)},
    {"Alt+A", Alt(Key(MakeCode::kA)), Two(30)},
    {"Alt+L", Alt(Key(MakeCode::kL)), Two(38)},
    {"Alt+Z", Alt(Key(MakeCode::kZ)), Two(44)},
    {"Alt+M", Alt(Key(MakeCode::kM)), Two(50)},
    {"F1", FunctionKey(1), Two(59)},
    {"F10", FunctionKey(10), Two(68)},
    {"Home", Ext(MakeCode::kHome), Two(71)},
    {"Up", Ext(MakeCode::kUp), Two(72)},
    {"keypad PgUp", Key(MakeCode::kPgUp), Two(73)},
    {"Left", Ext(MakeCode::kLeft), Two(75)},
    {"Right", Ext(MakeCode::kRight), Two(77)},
    {"End", Ext(MakeCode::kEnd), Two(79)},
    {"keypad Down", Key(MakeCode::kDown), Two(80)},
    {"PgDn", Ext(MakeCode::kPgDn), Two(81)},
    {"Ins", Ext(MakeCode::kIns), Two(82)},
    {"keypad Del", Key(MakeCode::kDel), Two(83)},
    {"Shift+F1", FunctionKey(1, {.shift = true}), Two(84)},
    {"Shift+F10", FunctionKey(10, {.shift = true}), Two(93)},
    {"Ctrl+F1", FunctionKey(1, {.ctrl = true}), Two(94)},
    {"Ctrl+F10", FunctionKey(10, {.ctrl = true}), Two(103)},
    {"Alt+F1", FunctionKey(1, {.alt = true}), Two(104)},
    {"Alt+F10", FunctionKey(10, {.alt = true}), Two(113)},
    {"Ctrl+PrtSc", Ctrl(Ext(MakeCode::kPrtSc)), Two(114)},
    {"Ctrl+Left", Ctrl(Ext(MakeCode::kLeft)), Two(115)},
    {"Ctrl+Right", Ctrl(Key(MakeCode::kRight)), Two(116)},
    {"Ctrl+End", Ctrl(Ext(MakeCode::kEnd)), Two(117)},
    {"Ctrl+PgDn", Ctrl(Key(MakeCode::kPgDn)), Two(118)},
    {"Ctrl+Home", Ctrl(Ext(MakeCode::kHome)), Two(119)},
    {"Alt+1", Alt(Key(MakeCode::k1)), Two(120)},
    {"Alt+6", Alt(Key(MakeCode::k6)), Two(125)},
    {"Alt+=", Alt(Key(MakeCode::kEquals)), Two(131)},
    {"Ctrl+PgUp", Ctrl(Key(MakeCode::kPgUp)), Two(132)},
    {"F11", FunctionKey(11), Two(133)},
    {"F12", FunctionKey(12), Two(134)},
    {"Shift+F11", FunctionKey(11, {.shift = true}), Two(135)},
    {"Shift+F12", FunctionKey(12, {.shift = true}), Two(136)},
    {"Ctrl+F11", FunctionKey(11, {.ctrl = true}), Two(137)},
    {"Ctrl+F12", FunctionKey(12, {.ctrl = true}), Two(138)},
    {"Alt+F11", FunctionKey(11, {.alt = true}), Two(139)},
    {"Alt+F12", FunctionKey(12, {.alt = true}), Two(140)},
    {"Ctrl+Up", Ctrl(Ext(MakeCode::kUp)), std::nullopt},  // 101-key only
    {"Alt+Home", Alt(Ext(MakeCode::kHome)), std::nullopt},
    {"Ctrl+Break", Ctrl(Key(MakeCode::kScrollLock)), std::nullopt},
    {"Shift alone", Key(MakeCode::kLeftShift), std::nullopt},
    {"a release", Release(Key(MakeCode::kB, 'b')), std::nullopt},
    {"Ctrl+C", Key(MakeCode::kC, 3), "\x03"},
    {"Enter", Key(MakeCode::kEnter, 13), "\r"},
    {"Esc", Key(MakeCode::kEsc, 27), "\x1b"},
    {"q", Key(MakeCode::kQ, 'q'), "q"},
    {"Alt+Enter", Alt(Key(MakeCode::kEnter)), std::nullopt},
    {"Alt+Tab", Alt(Key(MakeCode::kTab, 9)), std::nullopt},
    {"Ctrl+Tab", Ctrl(Key(MakeCode::kTab)), std::nullopt},
    {"Alt+Shift+Tab", Key(MakeCode::kTab, 0, {.shift = true, .alt = true}), std::nullopt},
};

// No trap is on here, so the function keys reach the queue too. Each row reads the queue empty
// before the next one presses its key.
TEST_F(KeyboardTest, ReadKeyNoWaitTranslations) {
  for (const KeyText& k : kKeyTexts) {
    keyboard.OnKey(k.key);
    const std::vector<std::string> expected =
        k.text ? std::vector<std::string>{*k.text} : std::vector<std::string>{};
    EXPECT_EQ(ReadAll(), expected) << k.name;
  }
}

TEST_F(KeyboardTest, Code253GivesTheEmptyText) {
  // This key takes a place in the queue yet reads as empty text, just as an empty queue does. Only
  // the "x" behind it shows that a key was consumed. ReadAll would stop at the first text, so the
  // reads are made one by one.
  keyboard.OnKey(Key(MakeCode::kNone, kCharacterReadAsNothing));
  keyboard.OnKey(Key(MakeCode::kNone, 'x'));
  EXPECT_EQ(keyboard.ReadKeyNoWait(), "");
  EXPECT_EQ(keyboard.ReadKeyNoWait(), "x");
}

// The queue keeps the first keys typed up to its capacity, in order, and drops the
// rest; once a key was read, one more fits.
TEST_F(KeyboardTest, AFullTypeAheadQueueDropsFurtherKeys) {
  constexpr std::size_t kCapacity = 256;
  auto letter = [](std::size_t i) { return static_cast<char>('a' + i % 26); };
  // 259 presses: keys 0 to 255 fill the queue, and 256 to 258 find it full and are dropped.
  for (std::size_t i = 0; i < kCapacity + 3; ++i)
    keyboard.OnKey(Key(MakeCode::kNone, static_cast<std::uint8_t>(letter(i))));
  EXPECT_EQ(keyboard.ReadKeyNoWait(), std::string(1, letter(0)));
  // The read freed one place. '!' takes it, and '?' finds the queue full again.
  keyboard.OnKey(Key(MakeCode::kNone, '!'));
  keyboard.OnKey(Key(MakeCode::kNone, '?'));
  const std::vector<std::string> texts = ReadAll();
  ASSERT_EQ(texts.size(), kCapacity);
  // Key 0 has been read, so texts[0] is key 1, a 'b', and texts[254] is key 255. The last place
  // belongs to '!'.
  for (std::size_t i = 0; i + 1 < kCapacity; ++i) {
    ASSERT_EQ(texts[i], std::string(1, letter(i + 1))) << "key " << i + 1;
  }
  EXPECT_EQ(texts.back(), "!");
}

TEST_F(KeyboardTest, PrinterEchoTogglesAtTheNextBoundary) {
  const KeyEvent ctrl_prtsc = Ctrl(Ext(MakeCode::kPrtSc));
  keyboard.OnKey(ctrl_prtsc);
  // The press is only noted; the echo changes when the program reaches a boundary.
  EXPECT_FALSE(keyboard.printer_echo());
  keyboard.CheckKeyTraps();
  EXPECT_TRUE(keyboard.printer_echo());
  keyboard.OnKey(ctrl_prtsc);
  keyboard.CheckKeyTraps();
  EXPECT_FALSE(keyboard.printer_echo());
  // The key also reaches the queue as Ctrl+PrtSc.
  EXPECT_EQ(ReadAll(), (std::vector<std::string>{Two(114), Two(114)}));
}

TEST_F(KeyboardTest, PauseHoldsTheProgramUntilAnotherKey) {
  Arm({1});
  int waits = 0;
  // The pause holds the program inside CheckKeyTraps, so the test can press further keys only from
  // this hook, which runs before each wait.
  keyboard.Connect({.before_wait = [&] {
    ++waits;
    // While paused: F1 is latched but does not end the pause; Shift passes; Space ends it.
    if (waits == 1) {
      keyboard.OnKey(FunctionKey(1));
      keyboard.OnKey(Key(MakeCode::kLeftShift));
      // Ins does not end the pause either, or there would be no second wait, and it leaves nothing
      // in the queue.
      keyboard.OnKey(Ext(MakeCode::kIns));
    } else if (waits == 2) {
      keyboard.OnKey(Key(MakeCode::kSpace, ' '));
    }
  }});
  keyboard.OnKey(Ctrl(Key(MakeCode::kNumLock)));
  // This single call covers the whole pause and also the run of handler 1 for the F1 latched
  // meanwhile.
  keyboard.CheckKeyTraps();
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(runs, std::vector<int>{1});
  EXPECT_TRUE(ReadAll().empty()) << "the key that ended the pause is discarded";
}

// Ctrl+PrtSc is a hot key of its own: in a pause it turns the echo over and goes to the
// queue, and neither its press nor its release ends the pause.
TEST_F(KeyboardTest, CtrlPrtScDuringAPauseTogglesTheEchoAndThePauseGoesOn) {
  const KeyEvent ctrl_prtsc = Ctrl(Ext(MakeCode::kPrtSc));
  int waits = 0;
  keyboard.Connect({.before_wait = [&] {
    ++waits;
    if (waits == 1) {
      keyboard.OnKey(ctrl_prtsc);
      keyboard.OnKey(Release(ctrl_prtsc));
    } else if (waits == 2) {
      // The second wait is still inside the one CheckKeyTraps call below, so the echo was turned
      // over without the program reaching another boundary.
      EXPECT_TRUE(keyboard.printer_echo()) << "turned over while the pause lasts";
      keyboard.OnKey(Key(MakeCode::kSpace, ' '));
    }
  }});
  keyboard.OnKey(Ctrl(Key(MakeCode::kNumLock)));
  keyboard.CheckKeyTraps();
  EXPECT_EQ(waits, 2) << "the pause lasted until Space";
  EXPECT_TRUE(keyboard.printer_echo());
  EXPECT_EQ(ReadAll(), std::vector<std::string>{Two(114)});
}

// Ctrl+NumLock with Alt is taken and does nothing: no pause, nothing in the queue.
TEST_F(KeyboardTest, CtrlAltNumLockNeitherPausesNorTypes) {
  int waits = 0;
  // If a pause did begin, the hook would count it and end it with Space, so the test would fail on
  // the count instead of hanging.
  keyboard.Connect({.before_wait = [&] {
    ++waits;
    keyboard.OnKey(Key(MakeCode::kSpace, ' '));  // would end a pause
  }});
  keyboard.OnKey(Key(MakeCode::kNumLock, 0, {.ctrl = true, .alt = true}));
  keyboard.CheckKeyTraps();
  EXPECT_EQ(waits, 0) << "no pause";
  EXPECT_TRUE(ReadAll().empty());
}

TEST_F(KeyboardTest, KeyNumbersOutOfRangeAreIllegal) {
  using namespace key_number;
  // Besides the outer limits, this tries both edges of the gap between kLastOwn and kF11.
  for (const int n : {-1, 0, kLastOwn + 1, kF11 - 1, kF12 + 1, 1000}) {
    EXPECT_THROW(keyboard.KeyTrapOn(n), ServiceFailure) << n;
    EXPECT_THROW(keyboard.SetKeyHandler(n, nullptr), ServiceFailure) << n;
  }
  for (const int n : {kF1, kPadDown, kFirstOwn, kLastOwn, kF11, kF12}) {
    // A trap may be turned on before it has a handler: none is set here.
    EXPECT_NO_THROW(keyboard.KeyTrapOn(n)) << n;
  }
}

// Statement `index` of a loop in the application: a call site of its own.
StatementSite LoopStatement(int index) {
  // Only the index tells these sites apart. Passing -1 converts to the largest unsigned value,
  // which no loop here uses.
  return {"loop.cpp", 10, static_cast<std::uint_least32_t>(index)};
}

// The idle loop blocks instead of spinning: once round a loop that changed nothing the
// boundary waits, however many statements the loop has, and a key pressed meanwhile is
// answered at once.
TEST_F(KeyboardTest, OnceRoundALoopThatChangesNothingTheBoundaryWaits) {
  Arm({1});
  for (const int statements : {1, 2, 12, 40}) {
    SCOPED_TRACE(testing::Message() << statements << " statements");
    runs.clear();
    int boundaries = 0, boundaries_at_wait = 0;
    // The hook refers to this round's counters, so it is connected anew for each loop length.
    keyboard.Connect({.before_wait = [&] {
      // Keeps the count at the first wait only. Zero can stand for "no wait yet" because
      // boundaries is raised before each check and is at least 1 by then.
      if (boundaries_at_wait == 0) boundaries_at_wait = boundaries;
      keyboard.OnKey(FunctionKey(1));
    }});
    // Three passes are a limit for the case that nothing ever waits; normally the F1 pressed by
    // the hook fills runs and ends both loops.
    for (int pass = 0; pass < 3 && runs.empty(); ++pass) {
      for (int s = 0; s < statements && runs.empty(); ++s) {
        ++boundaries;
        keyboard.CheckKeyTraps(LoopStatement(s));
        keyboard.KeyTrapOn(1);  // changes nothing
      }
    }
    // With 12 statements, boundaries 1 to 12 are new sites and the 13th is the first statement
    // again, with nothing changed since: the wait comes at 12 + 1.
    EXPECT_EQ(boundaries_at_wait, statements + 1) << "waits at the first statement of pass 2";
    EXPECT_EQ(runs, std::vector<int>{1});
    keyboard.CheckKeyTraps(LoopStatement(-1));  // out of the loop: the run is broken
  }
}

TEST_F(KeyboardTest, ALoopThatChangesSomethingOrNoLoopAtAllNeverWaits) {
  Arm({1});
  int waits = 0;
  keyboard.Connect({.before_wait = [&] { ++waits; }});
  for (int pass = 0; pass < 100; ++pass) {
    keyboard.CheckKeyTraps(LoopStatement(0));
    keyboard.KeyTrapOn(1);
    keyboard.CheckKeyTraps(LoopStatement(1));
    // The handler alternates so that each pass sets another one than the pass before. That is a
    // real change, unlike turning on a trap that is on already, and it keeps the loop from
    // counting as idle.
    keyboard.SetKeyHandler(2, pass % 2 == 0 ? Record<2> : Record<3>);  // a change
    keyboard.CheckKeyTraps(LoopStatement(2));
    keyboard.KeyTrapOn(1);
  }
  // 97 statements that change nothing, but no site comes round a second time, so this is no loop
  // and must not wait.
  for (int s = 3; s < 100; ++s) {  // idle statements, each once
    keyboard.CheckKeyTraps(LoopStatement(s));
    keyboard.KeyTrapOn(1);
  }
  EXPECT_EQ(waits, 0);
}

TEST_F(KeyboardTest, IdleLoopEndsWhenTheInputHasEnded) {
  Arm({1});
  keyboard.OnKey(FunctionKey(1));
  // The input ends with F1 still pending. The handler must run first; once the loop has gone idle
  // no key can come any more, so the boundary throws EndOfInput instead of sleeping.
  keyboard.OnInputEnd();
  auto idle_passes = [this] {
    for (int pass = 0; pass < 3; ++pass) {
      for (int s = 0; s < 2; ++s) {
        keyboard.CheckKeyTraps(LoopStatement(s));
        keyboard.KeyTrapOn(1);
      }
    }
  };
  EXPECT_THROW(idle_passes(), EndOfInput);
  EXPECT_EQ(runs, std::vector<int>{1}) << "pending handlers run before the end";
}

TEST_F(KeyboardTest, LineInputWaitsCollectButStartNoHandler) {
  Arm({1});
  // Both keys arrive while WaitKey waits. Trap 1 takes F1, so WaitKey returns the 'y', and the
  // handler is left for the next boundary.
  keyboard.Connect({.before_wait = [&] {
    keyboard.OnKey(FunctionKey(1));
    keyboard.OnKey(Key(MakeCode::kNone, 'y'));
  }});
  EXPECT_EQ(keyboard.WaitKey().ch, 'y');
  EXPECT_TRUE(runs.empty());
  keyboard.CheckKeyTraps();
  EXPECT_EQ(runs, std::vector<int>{1});
}

TEST_F(KeyboardTest, AfterTheEndEveryKeyReachesTheQueue) {
  Arm({1});
  // Trap 1 is still on, but from here it no longer takes its key: F1 goes to the queue and the
  // boundary runs nothing.
  keyboard.CloseDispatch();
  keyboard.OnKey(FunctionKey(1));
  keyboard.CheckKeyTraps();
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(keyboard.KeyWaiting());
}

}  // namespace
}  // namespace console
