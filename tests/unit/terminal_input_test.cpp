// The terminal reader on a pipe: a lone Esc told from a sequence by the timeout (on the
// watcher, one key at a time on the caller's thread), the wake, the stop and the end of input.
#include "platform/terminal_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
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
        [this](const DecodedInput& decoded) { Note([&] { keys_.insert(keys_.end(), decoded.keys.begin(), decoded.keys.end()); }); },
        [this] { Note([&] { ++ends_; }); },
        [this] { Note([&] { ++wakes_; }); },
    };
  }
  // Waits until `done` holds of what came; false after kPatience.
  bool WaitFor(const std::function<bool(const std::vector<pc::KeyEvent>&, int ends, int wakes)>& done) {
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
  EXPECT_GE(Clock::now() - start, KeyDecoder::kEscTimeout);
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

}  // namespace
}  // namespace platform
