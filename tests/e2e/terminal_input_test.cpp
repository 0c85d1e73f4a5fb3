// The terminal reader on a pipe: a lone Esc told from a sequence by the timeout (on the
// watcher, one key at a time on the caller's thread), the wake, the stop and the end of
// input; and the hand-over of the reading between the watcher and a waiting thread.
#include "terminal/keys/terminal_input.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/keys/scan_code_keys.hpp"

namespace terminal {
namespace {

using Clock = std::chrono::steady_clock;
using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;
constexpr auto kPatience = std::chrono::seconds(10);  // only a hang waits this long

struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    ::close(read_end);
    CloseWriteEnd();
  }
  void Put(std::string_view bytes) const {
    ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriteEnd() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

// What the handlers were given, from whichever thread.
class Received {
 public:
  TerminalInput::Handlers Handlers() {
    return {
        [this](const common::DecodedInput& decoded) {
          Note([&] { keys_.insert(keys_.end(), decoded.keys.begin(), decoded.keys.end()); });
        },
        [this] { Note([&] { ++ends_; }); },
        [this] { Note([&] { ++wakes_; }); },
    };
  }
  // Waits until `done` holds of what came; false after kPatience.
  bool WaitFor(
      const std::function<bool(const std::vector<pc::KeyEvent>&, int ends, int wakes)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return done(keys_, ends_, wakes_); });
  }
  std::vector<pc::KeyEvent> keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
  }
  int ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }
  int wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<pc::KeyEvent> keys_;
  int ends_ = 0;
  int wakes_ = 0;
};

bool IsF1(const pc::KeyEvent& key) { return key.scan == pc::MakeCode::kF1 && key.ch == 0; }
bool IsEsc(const pc::KeyEvent& key) { return key.scan == pc::MakeCode::kEsc && !key.mods.alt; }

// A redirected input, read on the caller's thread, has no key timing: one key per call
// whatever the chunks, and an Esc waits for what follows it (or for the end).
TEST(TerminalInputTest, PumpHandsOverOneKeyAtATimeAndAnEscWaitsForItsRest) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  Received got;
  keys.Put("\x1bOPab\x1b");
  input.Pump(got.Handlers());
  ASSERT_EQ(got.keys().size(), 1u);
  EXPECT_TRUE(IsF1(got.keys()[0]));
  input.Pump(got.Handlers());
  input.Pump(got.Handlers());
  ASSERT_EQ(got.keys().size(), 3u);
  EXPECT_EQ(got.keys()[1].ch, 'a');
  EXPECT_EQ(got.keys()[2].ch, 'b');
  keys.CloseWriteEnd();
  input.Pump(got.Handlers());
  ASSERT_EQ(got.keys().size(), 4u);
  EXPECT_TRUE(IsEsc(got.keys()[3]));
  EXPECT_EQ(got.ends(), 1);
}

// On the watcher the timeout tells them apart: the rest of a sequence that comes with the
// Esc, before the timeout, completes it; nothing after an Esc for the whole timeout makes
// it a key of its own.
TEST(TerminalInputTest, WatcherTellsALoneEscFromASequenceByTheTimeout) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  Received got;
  input.StartWatcher(got.Handlers());
  keys.Put("\x1bOP");
  ASSERT_TRUE(got.WaitFor([](const auto& k, int, int) { return !k.empty(); }));
  const auto start = Clock::now();
  keys.Put("\x1b");
  ASSERT_TRUE(got.WaitFor([](const auto& k, int, int) { return k.size() >= 2; }));
  EXPECT_GE(Clock::now() - start, common::KeyDecoder::kEscTimeout);
  input.Stop();
  const auto all = got.keys();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(IsF1(all[0]));
  EXPECT_TRUE(IsEsc(all[1]));
}

// A wake descriptor that turns readable calls `woke` only when the wake is really taken;
// keys go on arriving after it.
TEST(TerminalInputTest, WakeIsHandedOnWhenTaken) {
  Pipe keys;
  Pipe wake;
  bool take = false;
  TerminalInput input(keys.read_end, wake.read_end, [&] {
    char byte;
    while (::read(wake.read_end, &byte, 1) == 1 && byte != '.') {
    }
    return take;
  });
  Received got;
  wake.Put(".");  // taken as no wake (its signal was already handled)
  keys.Put("a");
  input.Pump(got.Handlers());
  if (got.keys().empty()) input.Pump(got.Handlers());
  EXPECT_EQ(got.wakes(), 0);
  ASSERT_EQ(got.keys().size(), 1u);

  take = true;
  input.StartWatcher(got.Handlers());
  wake.Put(".");
  ASSERT_TRUE(got.WaitFor([](const auto&, int, int wakes) { return wakes == 1; }));
  keys.Put("b");
  ASSERT_TRUE(got.WaitFor([](const auto& k, int, int) { return k.size() == 2; }));
  input.Stop();
  EXPECT_EQ(got.keys()[1].ch, 'b');
}

// Stop ends a watcher that waits for input that never comes, and nothing is handed on
// after it; the input itself stays unread for whoever reads next.
TEST(TerminalInputTest, StopEndsAWaitingWatcher) {
  Pipe keys;
  Received got;
  {
    TerminalInput input(keys.read_end, -1, {});
    input.StartWatcher(got.Handlers());
    input.Stop();
    input.Stop();  // a second stop does nothing
    keys.Put("x");
  }
  EXPECT_TRUE(got.keys().empty());
  EXPECT_EQ(got.ends(), 0);
  char byte = 0;
  EXPECT_EQ(::read(keys.read_end, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

// The end of input: a watcher hands it on once and ends; the caller's reads give the
// bytes that came, then nothing; a Pump after the end says so at once.
TEST(TerminalInputTest, EndOfInputOnEitherWayOfReading) {
  {
    Pipe keys;
    TerminalInput input(keys.read_end, -1, {});
    Received got;
    input.StartWatcher(got.Handlers());
    keys.Put("\x1b");
    keys.CloseWriteEnd();
    ASSERT_TRUE(got.WaitFor([](const auto&, int ends, int) { return ends == 1; }));
    input.Stop();
    EXPECT_EQ(got.ends(), 1);
    ASSERT_EQ(got.keys().size(), 1u) << "the Esc before the end is a key";
    EXPECT_TRUE(IsEsc(got.keys()[0]));
  }
  {
    Pipe keys;
    TerminalInput input(keys.read_end, -1, {});
    keys.Put("ab");
    keys.CloseWriteEnd();
    EXPECT_EQ(input.ReadByte(), 'a');
    EXPECT_EQ(input.ReadByte(), 'b');
    EXPECT_EQ(input.ReadByte(), std::nullopt);
    Received got;
    input.Pump(got.Handlers());
    EXPECT_EQ(got.ends(), 1);
  }
}

// ---------------------------------------------------------------- the hand-over

// Keys as they were handed on, and which thread handed each on. A hand-on may be made
// to take a while, so that a wait that begins meanwhile meets it under way.
class HandOverLog {
 public:
  TerminalInput::Handlers Handlers(std::chrono::microseconds hand_on_takes = {}) {
    return {[this, hand_on_takes](const common::DecodedInput& decoded) {
              std::this_thread::sleep_for(hand_on_takes);
              {
                std::lock_guard lock(mutex_);
                for (const auto& key : decoded.keys)
                  keys_.push_back({key, std::this_thread::get_id()});
              }
              changed_.notify_all();
            },
            {},
            {}};
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return keys_.size();
  }
  bool WaitForCount(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return keys_.size() >= count; });
  }
  struct Handed {
    KeyEvent key;
    std::thread::id by;
  };
  std::vector<Handed> Keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handed> keys_;
};

// A wait that must end by itself: should it hang, a rescue byte ends it after kPatience
// and the test fails on that byte.
class Rescue {
 public:
  explicit Rescue(const Pipe& keys)
      : thread_([this, &keys] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, kPatience, [this] { return done_; })) keys.Put("!");
        }) {}
  ~Rescue() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

bool IsChar(const KeyEvent& key, char ch) {
  return key.ch == static_cast<std::uint8_t>(ch) && key.ch != 0;
}

// Until somebody has read all that was written to the pipe.
void WaitUntilRead(const Pipe& keys) {
  const auto give_up = Clock::now() + kPatience;
  int left = 1;
  while (Clock::now() < give_up && ::ioctl(keys.read_end, FIONREAD, &left) == 0 && left > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// When F1's bytes come, measured from a wait of the test's thread, and who must read
// them: a wait that begins reads what comes from its first look on; what comes once it
// has ended is the watcher's; what comes just before it begins may be either's, but
// never lost or read twice, and the wait still ends on it. A wait that F1 does not end
// is ended by a "z" typed during it. What comes after a wait is the watcher's once the
// program goes on with work, and the next wait's when it waits again at once.
enum class When {
  kBeforeTheWait,
  kAsTheWaitBegins,
  kDuringTheWait,
  kAsTheWaitEnds,
  kAfterTheWait,     // and the program goes on with work: the watcher's
  kBetweenTwoWaits,  // and the program waits again at once: the next wait's
};
enum class Reader { kWaiting, kWatcher, kEither };
struct HandOverCase {
  const char* name;
  When when;
  std::chrono::microseconds lead;  // how long before or after the wait's start
  Reader reader;
};

void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.name; }

class HandOverTest : public ::testing::TestWithParam<HandOverCase> {};

// One wait around which F1 comes `lead` from the wait's start, as `c` says.
void TypeF1AroundAWait(const HandOverCase& c, std::chrono::microseconds lead) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  HandOverLog log;
  input.StartWatcher(log.Handlers(std::chrono::microseconds(20)));
  constexpr std::string_view kF1 = "\x1bOP";
  const bool f1_ends_it = c.when == When::kBeforeTheWait || c.when == When::kAsTheWaitBegins ||
                          c.when == When::kDuringTheWait;
  std::thread typist;
  bool first_look = true;
  {
    Rescue rescue(keys);
    if (c.when == When::kBeforeTheWait) {
      keys.Put(kF1);
      std::this_thread::sleep_for(lead);
    }
    const bool waited = input.ReadUntil([&] {
      if (first_look) {
        first_look = false;
        if (c.when == When::kAsTheWaitBegins) keys.Put(kF1);
        const std::string during = f1_ends_it ? std::string(kF1) : "z";
        if (c.when == When::kDuringTheWait || !f1_ends_it) {
          typist = std::thread([&keys, during, lead] {
            std::this_thread::sleep_for(lead);
            keys.Put(during);
          });
        }
      }
      if (log.Count() == 0) return false;
      if (c.when == When::kAsTheWaitEnds) keys.Put(kF1);
      return true;
    });
    EXPECT_TRUE(waited);
    if (c.when == When::kBetweenTwoWaits) {
      keys.Put(kF1);
      EXPECT_TRUE(input.ReadUntil([&] { return log.Count() >= 2; }));
    }
    input.LetWatcherRead();  // the program goes on with work
    if (c.when == When::kAfterTheWait) keys.Put(kF1);
    ASSERT_TRUE(log.WaitForCount(f1_ends_it ? 1 : 2));
    if (typist.joinable()) typist.join();
  }
  input.Stop();
  const auto handed = log.Keys();
  ASSERT_EQ(handed.size(), f1_ends_it ? 1U : 2U) << "a key lost, read twice or a rescue";
  if (!f1_ends_it) {
    EXPECT_TRUE(IsChar(handed[0].key, 'z'));
  }
  const auto& f1 = handed.back();
  EXPECT_TRUE(IsF1(f1.key));
  const bool by_waiting = f1.by == std::this_thread::get_id();
  if (c.reader != Reader::kEither) {
    EXPECT_EQ(by_waiting, c.reader == Reader::kWaiting);
  }
}

// Each timing is tried again and again a microsecond or so apart, so that the moments a
// race could hide in are met.
TEST_P(HandOverTest, EveryKeyIsHandedOnOnceInOrderByTheThreadThatHasTheTurn) {
  const bool racy =
      GetParam().reader == Reader::kEither && GetParam().lead < std::chrono::milliseconds(1);
  const int rounds = racy ? 200 : 20;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    TypeF1AroundAWait(GetParam(), GetParam().lead + std::chrono::microseconds(round % 10));
  }
}

using std::chrono::microseconds;
INSTANTIATE_TEST_SUITE_P(
    Timings, HandOverTest,
    ::testing::Values(
        HandOverCase{"RightBeforeTheWait", When::kBeforeTheWait, microseconds(0), Reader::kEither},
        HandOverCase{"50usBeforeTheWait", When::kBeforeTheWait, microseconds(50), Reader::kEither},
        HandOverCase{"1msBeforeTheWait", When::kBeforeTheWait, microseconds(1000), Reader::kEither},
        HandOverCase{"AsTheWaitBegins", When::kAsTheWaitBegins, microseconds(0), Reader::kWaiting},
        HandOverCase{"RightAfterItBegan", When::kDuringTheWait, microseconds(0), Reader::kWaiting},
        HandOverCase{"50usInto", When::kDuringTheWait, microseconds(50), Reader::kWaiting},
        HandOverCase{"5msInto", When::kDuringTheWait, microseconds(5000), Reader::kWaiting},
        HandOverCase{"AsTheWaitEnds", When::kAsTheWaitEnds, microseconds(0), Reader::kWatcher},
        HandOverCase{"AfterTheWait", When::kAfterTheWait, microseconds(0), Reader::kWatcher},
        HandOverCase{"BetweenTwoWaits", When::kBetweenTwoWaits, microseconds(0), Reader::kWaiting}),
    [](const auto& param) { return std::string(param.param.name); });

// An Esc whose first reader is not its last: the rest of a sequence that comes within
// the timeout completes it whoever reads it, and an Esc alone is a key once the timeout
// has passed since it was read, whoever then has the turn.
TEST(TerminalInputHandOver, AnEscSplitAcrossTheHandOverIsToldFromASequenceByItsTimeout) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  HandOverLog log;
  input.StartWatcher(log.Handlers());

  // Begun on the watcher, finished by the waiting thread.
  keys.Put("\x1b");
  WaitUntilRead(keys);
  bool first = true;
  input.ReadUntil([&] {
    if (std::exchange(first, false)) keys.Put("OP");
    return log.Count() >= 1;
  });
  // Begun on the watcher, nothing after it: the wait ends on the Esc alone.
  keys.Put("\x1b");
  WaitUntilRead(keys);
  const auto lone_since = Clock::now();
  input.ReadUntil([&] { return log.Count() >= 2; });
  const auto lone_took = Clock::now() - lone_since;
  // Begun on the waiting thread, whose wait a key before it ends: the watcher finishes it,
  // once as a sequence, once as a lone Esc.
  keys.Put("a\x1b");
  input.ReadUntil([&] { return log.Count() >= 3; });
  input.LetWatcherRead();
  keys.Put("OP");
  ASSERT_TRUE(log.WaitForCount(4));
  keys.Put("b\x1b");
  input.ReadUntil([&] { return log.Count() >= 5; });
  input.LetWatcherRead();
  ASSERT_TRUE(log.WaitForCount(6));
  input.Stop();

  const auto handed = log.Keys();
  ASSERT_EQ(handed.size(), 6U);
  const auto here = std::this_thread::get_id();
  EXPECT_TRUE(IsF1(handed[0].key));
  EXPECT_EQ(handed[0].by, here);
  EXPECT_TRUE(IsEsc(handed[1].key));
  EXPECT_EQ(handed[1].by, here);
  EXPECT_LT(lone_took, kPatience);
  EXPECT_TRUE(IsChar(handed[2].key, 'a'));
  EXPECT_TRUE(IsF1(handed[3].key));
  EXPECT_NE(handed[3].by, here);
  EXPECT_TRUE(IsChar(handed[4].key, 'b'));
  EXPECT_TRUE(IsEsc(handed[5].key));
  EXPECT_NE(handed[5].by, here);
}

// A held key's auto-repeat, its sequences cut anywhere, while the test's thread waits
// for each press and in between is busy (the watcher reading) or waits again at once:
// every press comes through once, whole, in order, and nothing else does.
TEST(TerminalInputHandOver, AHeldKeyAcrossManyWaitsGivesEveryPressWhole) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  HandOverLog log;
  input.StartWatcher(log.Handlers());
  constexpr int kPresses = 300;
  std::thread held([&keys] {
    const std::string f1 = "\x1bOP";
    for (int i = 0; i < kPresses; ++i) {
      const std::size_t cut = static_cast<std::size_t>(i % 4);  // 0: whole
      keys.Put(f1.substr(0, cut));
      if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(30));
      keys.Put(f1.substr(cut));
      std::this_thread::sleep_for(std::chrono::microseconds(i % 5 * 40));
    }
  });
  {
    Rescue rescue(keys);
    for (std::size_t seen = 0; seen < kPresses;) {
      input.ReadUntil([&] { return log.Count() > seen; });
      seen = log.Count();
      if (seen % 2 == 0) {  // busy for a while (else it waits again at once)
        input.LetWatcherRead();
        std::this_thread::sleep_for(std::chrono::microseconds(seen % 7 * 30));
      }
    }
  }
  held.join();
  input.Stop();
  const auto handed = log.Keys();
  ASSERT_EQ(handed.size(), static_cast<std::size_t>(kPresses));
  int by_waiting = 0;
  for (const auto& h : handed) {
    EXPECT_TRUE(IsF1(h.key)) << "a press cut in two decodes as other keys";
    by_waiting += h.by == std::this_thread::get_id() ? 1 : 0;
  }
  EXPECT_GT(by_waiting, 0);
}

// The Linux console's scan codes and the kitty protocol's releases go the same way: a
// prefix read by one thread applies to the code the other reads.
TEST(TerminalInputHandOver, ScanCodesAndReleasesCrossTheHandOverLikeKeys) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  ScanCodeTranslator translator(ConsoleKeymap{}, LockStates{});
  input.UseScanCodes([&translator](std::span<const std::uint8_t> bytes, common::DecodedInput& out) {
    ScanCodeOutput translated;
    translator.Feed(bytes, translated);
    out.keys.insert(out.keys.end(), translated.keys.begin(), translated.keys.end());
  });
  HandOverLog log;
  input.StartWatcher(log.Handlers());
  keys.Put("\xe0");  // the separate keys' prefix, on the watcher
  WaitUntilRead(keys);
  bool first = true;
  input.ReadUntil([&] {
    if (std::exchange(first, false)) keys.Put("\x48");  // Up, on the waiting thread
    return log.Count() >= 1;
  });
  input.LetWatcherRead();
  keys.Put("\xe0\xc8");  // its release, after the wait
  ASSERT_TRUE(log.WaitForCount(2));
  input.Stop();
  const auto handed = log.Keys();
  ASSERT_EQ(handed.size(), 2U);
  EXPECT_EQ(handed[0].key.scan, MakeCode::kUp);
  EXPECT_TRUE(handed[0].key.extended);
  EXPECT_EQ(handed[0].key.action, KeyAction::kPress);
  EXPECT_EQ(handed[0].by, std::this_thread::get_id());
  EXPECT_EQ(handed[1].key.scan, MakeCode::kUp);
  EXPECT_TRUE(handed[1].key.extended);
  EXPECT_EQ(handed[1].key.action, KeyAction::kRelease);
  EXPECT_NE(handed[1].by, std::this_thread::get_id());

  Pipe kitty_keys;
  TerminalInput kitty(kitty_keys.read_end, -1, {});
  HandOverLog kitty_log;
  kitty.StartWatcher(kitty_log.Handlers());
  kitty_keys.Put("\x1b[?1u\x1b[1;1:3");  // the protocol's answer, and half a release of F1
  WaitUntilRead(kitty_keys);
  first = true;
  kitty.ReadUntil([&] {
    if (std::exchange(first, false)) kitty_keys.Put("P");
    return kitty_log.Count() >= 1;
  });
  kitty.Stop();
  const auto released = kitty_log.Keys();
  ASSERT_EQ(released.size(), 1U);
  EXPECT_EQ(released[0].key.scan, MakeCode::kF1);
  EXPECT_EQ(released[0].key.action, KeyAction::kRelease);
}

// Without a watcher there is nothing to take over: the caller sleeps its own way.
TEST(TerminalInputHandOver, ThereIsNoTurnToTakeWithoutAWatcher) {
  Pipe keys;
  TerminalInput input(keys.read_end, -1, {});
  EXPECT_FALSE(input.ReadUntil([] { return false; }));
  HandOverLog log;
  input.StartWatcher(log.Handlers());
  input.Stop();
  EXPECT_FALSE(input.ReadUntil([] { return false; }));
}

}  // namespace
}  // namespace terminal
