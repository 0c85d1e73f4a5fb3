// The terminal renderer, the display on a real terminal: its writes and their errors, the
// bell, and when it asks the terminal's size.
#include "terminal/screen/renderer.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "renderer_rig.hpp"

namespace terminal {
namespace {

using emulator::PatternFrame;
using emulator::RendererRig;

constexpr TerminalCapabilities kAnsi16{};

// The renderer writing into the rig's emulator, which erases in the current colours as
// these capabilities say, of the rig's size.
struct OnEmulator {
  OnEmulator(int rows, int cols)
      : rig(rows, cols, kAnsi16),
        renderer(
            -1, kAnsi16,
            [this](std::string_view bytes) {
              written += bytes;
              rig.screen.Feed(bytes);
              return WriteOutcome{.written = bytes.size()};
            },
            [this] { return TerminalSize{.rows = rig.rows, .cols = rig.cols}; }) {}
  RendererRig rig;  // its emulator, and what it must show
  std::string written;
  TerminalRenderer renderer;
};

// Output that cannot be written is noted with the errno of the first failure, for the
// program to report.
TEST(TerminalRendererTest, TheFirstWriteThatFailsIsKept) {
  ::signal(SIGPIPE, SIG_IGN);  // as the program has it: a closed pipe is EPIPE
  struct Output {
    const char* name;
    int error;
    std::function<int()> open;  // a descriptor whose writes fail
  };
  const Output outputs[] = {
      {"full device", ENOSPC, [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }},
      {"pipe closed by its reader", EPIPE,
       [] {
         int fds[2];
         if (::pipe(fds) != 0) return -1;
         ::close(fds[0]);
         return fds[1];
       }},
  };
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.name);
    pc::Frame frame = PatternFrame(0);
    const int fd = output.open();
    ASSERT_GE(fd, 0);
    TerminalRenderer renderer(fd, kAnsi16);
    EXPECT_EQ(renderer.write_error(), 0);
    renderer.Present(frame);
    EXPECT_EQ(renderer.write_error(), output.error);
    renderer.Finish(frame);
    EXPECT_EQ(renderer.write_error(), output.error);
    ::close(fd);
  }
}

// The bell rings at once, without waiting for the next frame, and leaves what the
// terminal shows, its cursor included, as it was.
TEST(TerminalRendererTest, TheBellRingsAtOnceAndChangesNothingShown) {
  OnEmulator terminal(25, 80);
  pc::Frame frame = PatternFrame(3);
  frame.cursor_visible = true;
  frame.cursor_row = 14;
  frame.cursor_col = 57;
  terminal.renderer.Present(frame);
  const emulator::Screen& screen = terminal.rig.screen;
  const std::pair cursor{screen.CursorRow(), screen.CursorCol()};
  for (int ring = 1; ring <= 2; ++ring) {
    terminal.renderer.Bell();
    EXPECT_EQ(screen.Bells(), ring);
  }
  EXPECT_EQ(emulator::FrameDifferences(terminal.rig, frame), "");
  EXPECT_EQ(std::pair(screen.CursorRow(), screen.CursorCol()), cursor);
  terminal.written.clear();
  terminal.renderer.Present(frame);
  EXPECT_EQ(terminal.written, "") << "nothing to draw again";
}

// The size is asked at the first frame and after each resize only, never while frames
// are drawn; a resize repaints everything. A size that cannot be told, or of no rows or
// columns, draws the text's own 80x25.
TEST(TerminalRendererTest, AsksTheSizeAtTheFirstFrameAndAfterAResizeOnly) {
  enum class Drawn { kNothing, kEverything, kNotice };
  struct Step {
    const char* name;
    int resizes;                           // NoteResize calls before the frame
    std::optional<TerminalSize> size_now;  // what the size source answers
    int asked;                             // the size source's answers so far
    Drawn drawn;
  };
  const Step steps[] = {
      {"the first frame", 0, TerminalSize{25, 80}, 1, Drawn::kEverything},
      {"the same frame again", 0, TerminalSize{25, 80}, 1, Drawn::kNothing},
      {"a size changed but not noted", 0, TerminalSize{11, 80}, 1, Drawn::kNothing},
      {"two resizes noted", 2, TerminalSize{11, 80}, 2, Drawn::kNotice},
      {"the notice again", 0, TerminalSize{11, 80}, 2, Drawn::kNothing},
      {"a size that cannot be told", 1, std::nullopt, 3, Drawn::kEverything},
      {"no rows", 1, TerminalSize{0, 80}, 4, Drawn::kEverything},
      {"the same size after a stop", 1, TerminalSize{25, 80}, 5, Drawn::kEverything},
  };
  std::optional<TerminalSize> size_now;
  int asked = 0;
  std::string written;
  TerminalRenderer renderer(
      -1, kAnsi16,
      [&written](std::string_view bytes) {
        written += bytes;
        return WriteOutcome{.written = bytes.size()};
      },
      [&] {
        ++asked;
        return size_now;
      });
  pc::Frame frame = PatternFrame(1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    size_now = step.size_now;
    for (int i = 0; i < step.resizes; ++i) renderer.NoteResize();
    written.clear();
    renderer.Present(frame);
    EXPECT_EQ(asked, step.asked);
    const bool notice = written.find("NUMINO needs a terminal") != std::string::npos;
    EXPECT_EQ(notice, step.drawn == Drawn::kNotice);
    if (step.drawn == Drawn::kNothing) {
      EXPECT_EQ(written, "");
    } else if (step.drawn == Drawn::kEverything) {
      // Every cell of the pattern differs from its neighbours: at least a byte each.
      EXPECT_GE(written.size(), static_cast<std::size_t>(pc::kScreenCols * pc::kScreenRows));
    }
  }
}

}  // namespace
}  // namespace terminal
