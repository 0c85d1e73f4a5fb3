// The whole program with the terminal's own key reader: terminal bytes written to a pipe
// are read and decoded by the watcher thread while the program is busy and by the
// program's own thread while it waits. However the bytes fall around the waits, the same
// keys give the same run: line input, the pause, a key latched during a handler.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/keys/terminal_input.hpp"
#include "terminal/keys/terminal_wait.hpp"
#include "program_fixture.hpp"

namespace numino_test {
namespace {

using std::chrono::microseconds;

// The terminal reader's keys to the keyboard, as the terminal's key source hands them.
class PipeKeys final : public pc::KeySource {
 public:
  explicit PipeKeys(terminal::TerminalInput& input) : input_(input) {}
  void StartWatcher(pc::KeySink& sink) override {
    input_.StartWatcher({[&sink](const common::DecodedInput& decoded) {
                           for (const auto& key : decoded.keys) sink.OnKey(key);
                         },
                         [&sink] { sink.OnInputEnd(); }, [&sink] { sink.Wake(); }});
  }
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& sink) override { sink.OnInputEnd(); }

 private:
  terminal::TerminalInput& input_;
};

// A screen that shows nothing: the frames go to the hand-over display in front of it.
class NoScreen final : public pc::Display {
 public:
  void Present(pc::Frame& frame) override { frame.scrolls.clear(); }
  void Bell() override {}
};

// How a user's keys reach the pipe, measured from the wait at which they are typed.
enum class Typing {
  kAtOnce,      // in one write, as the wait begins (before it takes the reading over)
  kAfter,       // in one write, `delay` after the wait began, from another thread
  kByteByByte,  // a byte at a time, `delay` apart, so sequences are cut between reads
};
struct TimingCase {
  const char* name;
  Typing typing;
  microseconds delay;
};
void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

bool Shows(const pc::Frame& frame, std::string_view text) {
  for (int row = 1; row <= pc::kScreenRows; ++row) {
    if (ProgramRun::RowOf(frame, row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::size_t Occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class Typist {
 public:
  Typist(int pipe_end, const TimingCase& timing) : pipe_end_(pipe_end), timing_(timing) {}
  ~Typist() { Finish(); }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  void Type(const std::string& bytes) {
    if (timing_.typing == Typing::kAtOnce) {
      Put(bytes);
      return;
    }
    Finish();
    thread_ = std::thread([this, bytes] {
      for (std::size_t at = 0; at < bytes.size();) {
        std::this_thread::sleep_for(timing_.delay);
        const std::size_t take = timing_.typing == Typing::kByteByByte ? 1 : bytes.size();
        Put(bytes.substr(at, take));
        at += take;
      }
    });
  }
  // Typed now, from within the running program (it is busy).
  void Put(std::string_view bytes) const {
    if (::write(pipe_end_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
  }
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  int pipe_end_;
  TimingCase timing_;
  std::thread thread_;
};

// The program run with its keys from a pipe, read by the terminal's own key reader and
// wait: the keys a test types into `pipe_in` reach it as a terminal's bytes would.
struct PipedRun {
  static std::array<int, 2> OpenPipe() {
    std::array<int, 2> fds{};
    if (::pipe(fds.data()) != 0) std::abort();
    return fds;
  }
  PipedRun() {
    run.other_keys = &keys;
    run.other_wait = &wait;
    run.display = &shown;
  }
  ~PipedRun() {
    ::close(pipe_out);
    ::close(pipe_in);
  }
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;

  std::array<int, 2> fds = OpenPipe();
  int pipe_out = fds[0];
  int pipe_in = fds[1];
  terminal::TerminalInput input{pipe_out, -1, {}};
  PipeKeys keys{input};
  terminal::TerminalWait wait{input};
  NoScreen screen;
  terminal::HandOverDisplay shown{screen, input};
  ProgramRun run;
};

class TerminalReaderTest : public ::testing::TestWithParam<TimingCase> {};

// A user who looks at the screen: Space at the title, "y" Enter at the question, Ctrl+S
// at the menu, F1 during the pause, Space to end it; F3 while F1's result is printed;
// F6 once Daily 3 is printed.
TEST_P(TerminalReaderTest, TheSameKeysGiveTheSameRunWhoeverReadsThem) {
  PipedRun piped;
  Typist typist(piped.pipe_in, GetParam());
  ProgramRun& run = piped.run;
  terminal::TerminalInput& input = piped.input;
  int stage = 0;
  run.at_wait = [&](const pc::Frame& frame) {
    const auto next = [&](bool ready, const std::string& bytes) {
      if (!ready) return;
      ++stage;
      typist.Type(bytes);
    };
    switch (stage) {
      case 0: return next(Shows(frame, "PRESS ANY KEY"), " ");
      case 1: return next(Shows(frame, "[Y OR N]"), "y\r");
      case 2: return next(Shows(frame, "PLEASE MAKE A SELECTION"), "\x13");  // Ctrl+S
      case 3: return next(true, "\x1bOP");  // F1, latched while the pause lasts
      case 4: return next(true, " ");       // ends the pause
      case 5: return next(Occurrences(run.printer.bytes, "DAILY 3") == 1, "\x1b[17~");  // F6
      default: return;
    }
  };
  bool f3_typed = false;
  run.printer.on_write = [&](std::size_t) {
    if (std::exchange(f3_typed, true)) return;
    typist.Put("\x1bOR");  // F3, while F1's handler runs
  };
  run.at_end = [&] {
    typist.Finish();
    input.Stop();
  };
  run.Run();

  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(stage, 6) << "the run ended before F6";
  const std::string& printed = run.printer.bytes;
  EXPECT_EQ(Occurrences(printed, "LOTTO"), 1U) << printed;
  EXPECT_EQ(Occurrences(printed, "DAILY 3"), 1U) << printed;
  EXPECT_LT(printed.find("LOTTO"), printed.find("DAILY 3")) << printed;
  EXPECT_EQ(Occurrences(printed, "KENO"), 0U) << printed;
  EXPECT_EQ(Occurrences(printed, "DAILY 4"), 0U) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Timings, TerminalReaderTest,
    ::testing::Values(TimingCase{"AtOnceAsTheWaitBegins", Typing::kAtOnce, microseconds(0)},
                      TimingCase{"RightAfterTheWaitBegan", Typing::kAfter, microseconds(0)},
                      TimingCase{"50usIntoTheWait", Typing::kAfter, microseconds(50)},
                      TimingCase{"2msIntoTheWait", Typing::kAfter, microseconds(2000)},
                      TimingCase{"ByteByByte100usApart", Typing::kByteByByte, microseconds(100)}),
    [](const auto& row) { return std::string(row.param.name); });

// While a handler prints, the watcher reads (the frame shown before the print hands it
// the reading): Ctrl+S typed as F1's result goes to the printer pauses the program at
// the handler's next statement, not once it is over.
TEST(TerminalReader, APauseTypedDuringAHandlerStopsItAtItsNextStatement) {
  PipedRun piped;
  Typist typist(piped.pipe_in, TimingCase{"AtOnce", Typing::kAtOnce, microseconds(0)});
  ProgramRun& run = piped.run;
  terminal::TerminalInput& input = piped.input;
  int stage = 0;
  std::string printed_at_the_pause;
  run.at_wait = [&](const pc::Frame& frame) {
    const auto next = [&](bool ready, std::string_view bytes) {
      if (!ready) return;
      ++stage;
      typist.Put(bytes);
    };
    switch (stage) {
      case 0: return next(Shows(frame, "PRESS ANY KEY"), " ");
      case 1: return next(Shows(frame, "[Y OR N]"), "y\r");
      case 2: return next(Shows(frame, "PLEASE MAKE A SELECTION"), "\x1bOP");  // F1
      case 3:  // the first wait after Ctrl+S: the pause's
        printed_at_the_pause = run.printer.bytes;
        return next(true, " ");
      case 4: return next(Occurrences(run.printer.bytes, "LOTTO") == 1, "\x1b[17~");  // F6
      default: return;
    }
  };
  bool paused = false;
  run.printer.on_write = [&](std::size_t) {
    if (std::exchange(paused, true)) return;
    typist.Put("\x13");  // Ctrl+S, while F1's handler prints
    // Until the watcher has read it (a reader that never comes is given up after a
    // while), and a while for its hand-on; no statement of the handler runs meanwhile.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int left = 1; ::ioctl(piped.pipe_out, FIONREAD, &left) == 0 && left > 0 &&
                       std::chrono::steady_clock::now() < give_up;) {
      std::this_thread::sleep_for(microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  run.at_end = [&] { input.Stop(); };
  run.Run();

  EXPECT_TRUE(run.ended);
  EXPECT_EQ(stage, 5);
  EXPECT_FALSE(printed_at_the_pause.empty()) << "the pause came before the handler printed";
  EXPECT_EQ(printed_at_the_pause.find("LOTTO"), std::string::npos)
      << "the pause waited for the handler's end: " << printed_at_the_pause;
  EXPECT_EQ(Occurrences(run.printer.bytes, "LOTTO"), 1U) << run.printer.bytes;
}

}  // namespace
}  // namespace numino_test
