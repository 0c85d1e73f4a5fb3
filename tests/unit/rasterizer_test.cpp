// The rasterizer's bytes fed to a real terminal emulator (libvterm): what the emulator
// shows must be the frame, whatever came before. And its bytes exactly, against a shadow
// of what the terminal shows, where the shortest form is the point.
#include "terminal/screen/rasterizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <functional>
#include <optional>

#include "terminal/session/sequences.hpp"
#include "renderer_rig.hpp"

namespace terminal {
namespace {

using emulator::PatternFrame;
using emulator::RendererRig;

constexpr TerminalCapabilities kAnsi16{};
constexpr TerminalCapabilities kTruecolor{.truecolor = true};
constexpr TerminalCapabilities kNoColor{.no_color = true};
constexpr TerminalCapabilities kAscii{.utf8 = false};
// A terminal whose erases fill in the default colours (screen, tmux).
constexpr TerminalCapabilities kNoBce{.bce = false};
constexpr TerminalCapabilities kNoBceNoColor{.no_color = true, .bce = false};

std::pair<int, int> CursorOf(const RendererRig& rig) {
  return {rig.screen.CursorRow(), rig.screen.CursorCol()};
}

// Every cell the emulator shows: the frame's cells at the top left, blanks in the border
// colour around them; and nothing erased while blinking.
testing::AssertionResult ShowsFrame(const RendererRig& rig, const pc::Frame& frame) {
  std::string differences = emulator::FrameDifferences(rig, frame);
  if (differences.empty() && rig.broken_rule().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differences << rig.broken_rule();
}

void Print(pc::Frame& frame, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char ch : text) frame.at(row, col++) = pc::Cell{static_cast<std::uint8_t>(ch), attr};
}

// What the text screen does to its frame when the print window scrolls.
void ScrollWindow(pc::Frame& frame, int top, int bottom, std::uint8_t attr) {
  for (int row = top; row < bottom; ++row)
    frame.cells[pc::ScreenIndex(row)] = frame.cells[pc::ScreenIndex(row + 1)];
  frame.cells[pc::ScreenIndex(bottom)].fill(pc::Cell{' ', attr});
  frame.NoteScroll(top, bottom);
}

// A result line whose text differs from its neighbours, as results do.
std::string PickLine(int seed) {
  std::string line = "PICKS:";
  for (int i = 0; i < 10; ++i) {
    int pick = (seed * 37 + i * 13) % 47 + 1;
    line += (pick < 10 ? " 0" : " ") + std::to_string(pick);
  }
  return line;
}

// A menu in rows 1-11 and a print window in rows 12-25, as the program shows them.
pc::Frame MenuFrame() {
  pc::Frame frame;
  for (auto& row : frame.cells) row.fill(pc::Cell{' ', 0x12});
  Print(frame, 2, 20, "F1  LOTTO 47", 0x1E);
  Print(frame, 3, 20, "F2  KENO", 0x1E);
  Print(frame, 10, 1, std::string(80, '\xCD'), 0x14);
  frame.border = 4;
  return frame;
}

// A screen of one blank colour with a few lines of text, as the title and the farewell.
pc::Frame SparseFrame(std::uint8_t blank, std::uint8_t text, std::uint8_t border) {
  pc::Frame frame;
  for (auto& row : frame.cells) row.fill(pc::Cell{' ', blank});
  Print(frame, 5, 11, "N   N     U   U     M   M     IIIII     N   N      OOO", blank);
  Print(frame, 6, 11, "NN  N     U   U     MM MM       I       NN  N     O   O", blank);
  Print(frame, 15, 16, "THE EASY WAY TO PICK", text);
  Print(frame, 20, 26, "PRESS ANY KEY TO CONTINUE", text);
  frame.border = border;
  return frame;
}

// The erase sequences, which a terminal without bce must never be sent with colours.
bool HasErases(const std::string& bytes) {
  return bytes.find("\x1b[K") != std::string::npos || bytes.find("\x1b[J") != std::string::npos ||
         bytes.find("\x1b[2J") != std::string::npos;
}

// Erased cells blink on some terminals and not on others, so nothing is erased (or
// scrolled in) while the pen blinks.
testing::AssertionResult ErasesNeverBlink(const std::string& bytes) {
  static const std::regex kSequence("\x1b\\[([\\d;]*)([mKJS])");
  bool blink = false;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), kSequence), end; it != end; ++it) {
    if ((*it)[2] != "m") {
      if (blink) return testing::AssertionFailure() << "erase while blinking at " << it->position();
      continue;
    }
    std::stringstream list((*it)[1].str());
    for (std::string param; std::getline(list, param, ';');) {
      if (param == "0" || param == "25") blink = false;
      if (param == "5") blink = true;
    }
  }
  return testing::AssertionSuccess();
}

TEST(RasterizerTest, FirstFrameShowsEveryCodeAndColour) {
  struct Case {
    const char* name;
    int rows, cols;
    TerminalCapabilities caps;
  };
  for (const Case& c : {Case{"80x25", 25, 80, kAnsi16}, Case{"100x30", 30, 100, kAnsi16},
                        Case{"truecolor", 25, 80, kTruecolor}, Case{"no colour", 30, 100, kNoColor},
                        Case{"ascii", 25, 80, kAscii}, Case{"no bce", 30, 100, kNoBce},
                        Case{"no colour, no bce", 30, 100, kNoBceNoColor}}) {
    SCOPED_TRACE(c.name);
    RendererRig rig(c.rows, c.cols, c.caps);
    pc::Frame frame = PatternFrame(0);
    frame.border = 9;
    rig.Present(frame);
    EXPECT_TRUE(ShowsFrame(rig, frame));
    // Everything changes: still exact.
    frame = PatternFrame(3);
    frame.border = 6;
    rig.Present(frame);
    EXPECT_TRUE(ShowsFrame(rig, frame));
  }
}

TEST(RasterizerTest, UnchangedFrameWritesNothingAndOneCellChangeLittle) {
  RendererRig rig(25, 80, kAnsi16);
  pc::Frame frame = PatternFrame(1);
  std::size_t full = rig.Present(frame).size();
  EXPECT_EQ(rig.Present(frame), "");
  frame.cursor_visible = true;
  frame.cursor_row = 7;
  rig.Present(frame);
  EXPECT_EQ(rig.Present(frame), "");

  frame.at(12, 40) = pc::Cell{'#', 0x9C};
  frame.at(25, 80) = pc::Cell{'$', 0x1E};
  std::size_t small = rig.Present(frame).size();
  EXPECT_TRUE(ShowsFrame(rig, frame));
  EXPECT_LT(small * 50, full);
}

TEST(RasterizerTest, BandScrollsUseTheTerminalsScrollingAndStayExact) {
  // Same frames twice: once with the scroll hints, once without; both must show the
  // frame after every step, and the hints must save bytes.
  for (TerminalCapabilities caps : {kAnsi16, kNoBce, kNoColor}) {
    SCOPED_TRACE(testing::PrintToString(std::make_tuple(caps.no_color, caps.bce)));
    RendererRig hinted(30, 100, caps);
    RendererRig plain(30, 100, caps);
    pc::Frame frame = MenuFrame();
    hinted.Present(frame);
    pc::Frame copy = frame;
    plain.Present(copy);

    std::uint64_t hinted_bytes = 0;
    std::uint64_t plain_bytes = 0;
    for (int step = 1; step <= 24; ++step) {
      SCOPED_TRACE(step);
      // One, two or three lines a step, and once more lines than the window holds.
      int lines = step == 17 ? 15 : 1 + step % 3;
      for (int i = 0; i < lines; ++i) {
        ScrollWindow(frame, 12, 25, step % 2 ? 0x1E : 0x07);
        Print(frame, 25, 1, PickLine(step * 3 + i), 0x1E);
      }
      if (step == 9) frame.at(5, 5) = pc::Cell{'*', 0x8F};  // outside the window too
      copy = frame;
      copy.scrolls.clear();
      hinted_bytes += hinted.Present(frame).size();
      plain_bytes += plain.Present(copy).size();
      EXPECT_TRUE(frame.scrolls.empty());
      EXPECT_TRUE(ShowsFrame(hinted, frame));
      EXPECT_TRUE(ShowsFrame(plain, copy));
    }
    EXPECT_LT(hinted_bytes * 2, plain_bytes);
  }
}

// A result as the program shows one: the window scrolls three lines, the heading goes in
// the middle one. Where erases fill in the current colours the new rows come in as known
// blanks and only the heading is sent; elsewhere they are painted.
TEST(RasterizerTest, ScrolledInRowsAreKnownBlanksWhereErasesFillInColour) {
  struct Case {
    const char* name;
    TerminalCapabilities caps;
    std::uint8_t window, heading;
    int rows, cols;
    std::size_t at_most;  // bytes for one result, or 0: painted rows, no erases
  };
  for (const Case& c : {Case{"pen already right", kAnsi16, 0x07, 0x07, 25, 80, 100},
                        Case{"pen set first", kAnsi16, 0x1E, 0x4F, 25, 80, 110},
                        Case{"border around", kAnsi16, 0x1E, 0x4F, 30, 100, 110 + 3 * 11},
                        Case{"truecolor", kTruecolor, 0x1E, 0x4F, 25, 80, 170},
                        Case{"no colour, no bce", kNoBceNoColor, 0x1E, 0x4F, 30, 100, 100},
                        Case{"no bce", kNoBce, 0x1E, 0x4F, 30, 100, 0}}) {
    SCOPED_TRACE(c.name);
    RendererRig rig(c.rows, c.cols, c.caps);
    pc::Frame frame = MenuFrame();
    for (int row = 12; row <= 25; ++row)
      frame.cells[pc::ScreenIndex(row)].fill(pc::Cell{' ', c.window});
    rig.Present(frame);
    for (int result = 1; result <= 6; ++result) {
      SCOPED_TRACE(result);
      for (int i = 0; i < 3; ++i) ScrollWindow(frame, 12, 25, c.window);
      Print(frame, 24, 1, PickLine(result), c.heading);
      std::string bytes = rig.Present(frame);
      EXPECT_TRUE(ShowsFrame(rig, frame));
      if (c.at_most > 0) {
        EXPECT_LE(bytes.size(), c.at_most) << testing::PrintToString(bytes);
      } else {
        EXPECT_FALSE(HasErases(bytes)) << testing::PrintToString(bytes);
        EXPECT_GT(bytes.size(), std::size_t{240});  // three rows
      }
    }
  }
}

// A row whose closing run of blanks differs from the blanks most of it holds: it is erased
// from the first cell of that run the terminal does not show yet, so that of the cells
// before it only those that differ are drawn (here one).
TEST(RasterizerTest, ARowsClosingRunIsErasedFromItsFirstCellToDraw) {
  RendererRig rig(25, 80, kAnsi16);
  pc::Frame frame;
  Print(frame, 1, 1, "A", 0x07);
  Print(frame, 1, 2, std::string(15, ' '), 0x17);
  Print(frame, 1, 17, std::string(11, 'B'), 0x07);
  rig.Present(frame);
  Print(frame, 1, 1, std::string(8, ' '), 0x17);
  Print(frame, 1, 9, std::string(72, ' '), 0x07);
  const std::string bytes = rig.Present(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));
  EXPECT_NE(bytes.find(seq::CursorTo(1, 9) + std::string(seq::kEraseLineRight)), std::string::npos)
      << testing::PrintToString(bytes);
  EXPECT_LE(bytes.size(), std::size_t{37}) << testing::PrintToString(bytes);
}

// The title, the menu and the farewell change nearly every cell into blanks of one or two
// colours: they are erased, not painted, and cost a few hundred bytes instead of
// thousands. Without bce nothing is erased, and every screen is exact either way.
TEST(RasterizerTest, MostlyBlankScreensAreErasedNotPainted) {
  struct Screen {
    const char* name;
    pc::Frame frame;
  };
  const Screen screens[] = {
      {"title", SparseFrame(0x12, 0x1E, 1)},
      {"menu", MenuFrame()},
      {"farewell", SparseFrame(0x04, 0x04, 0)},
      {"blinking blanks", SparseFrame(0x9C, 0x1E, 2)},  // erases never blink
  };
  struct Case {
    const char* name;
    TerminalCapabilities caps;
    int rows, cols;
  };
  for (const Case& c :
       {Case{"80x25", kAnsi16, 25, 80}, Case{"100x30", kAnsi16, 30, 100},
        Case{"truecolor", kTruecolor, 25, 80}, Case{"no colour", kNoColor, 30, 100},
        Case{"no colour, no bce", kNoBceNoColor, 25, 80}, Case{"no bce", kNoBce, 30, 100}}) {
    SCOPED_TRACE(c.name);
    RendererRig rig(c.rows, c.cols, c.caps);
    rig.screen.Feed("\x1b[44m\x1b[2J\x1b[3;3Hjunk");  // whatever the terminal showed before
    std::string all;
    for (const Screen& screen : screens) {
      SCOPED_TRACE(screen.name);
      pc::Frame frame = screen.frame;
      pc::Frame busy = PatternFrame(7);  // every cell differs from the next screen, the border not
      busy.border = frame.border;
      for (pc::Frame* next : {&busy, &frame}) {
        std::string bytes = rig.Present(*next);
        all += bytes;
        EXPECT_TRUE(ShowsFrame(rig, *next));
        bool blinks = screen.frame.at(1, 1).attr & 0x80;
        if (next != &frame || blinks) continue;
        if (c.caps.bce || c.caps.no_color) {
          // A few hundred bytes of text and erases, and an erase per border row.
          bool bordered = c.rows > pc::kScreenRows;
          EXPECT_LT(bytes.size(), 450u + (bordered ? 26 * 12 : 0)) << testing::PrintToString(bytes);
        } else {
          EXPECT_FALSE(HasErases(bytes));
        }
      }
    }
    EXPECT_TRUE(ErasesNeverBlink(all));
  }
}

TEST(RasterizerTest, ScrollOfOtherBandsAndWholeScreen) {
  RendererRig rig(25, 80, kAnsi16);
  pc::Frame frame = PatternFrame(2);
  rig.Present(frame);
  struct Band {
    int top, bottom, count;
  };
  for (Band band :
       {Band{1, 25, 1}, Band{1, 25, 4}, Band{3, 4, 1}, Band{7, 7, 1}, Band{20, 25, 6}}) {
    SCOPED_TRACE(std::to_string(band.top) + "-" + std::to_string(band.bottom));
    for (int i = 0; i < band.count; ++i) ScrollWindow(frame, band.top, band.bottom, 0x4E);
    rig.Present(frame);
    EXPECT_TRUE(ShowsFrame(rig, frame));
  }
}

TEST(RasterizerTest, LargerTerminalShowsTheBorderColourAround) {
  struct Case {
    TerminalCapabilities caps;
    int rows, cols;
  };
  for (Case c : {Case{kAnsi16, 30, 100}, Case{kAnsi16, 25, 100}, Case{kTruecolor, 30, 100},
                 Case{kNoBce, 30, 100}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    RendererRig rig(c.rows, c.cols, c.caps);
    pc::Frame frame = MenuFrame();
    frame.cursor_visible = true;
    frame.cursor_row = 12;
    frame.cursor_col = 5;
    rig.Present(frame);
    EXPECT_TRUE(ShowsFrame(rig, frame));
    frame.border = 1;
    std::size_t border_change = rig.Present(frame).size();
    EXPECT_TRUE(ShowsFrame(rig, frame));
    EXPECT_EQ(CursorOf(rig), std::make_pair(12, 5));  // back after the border
    frame.border = 14;                                // bright colours exist for the border only
    rig.Present(frame);
    EXPECT_TRUE(ShowsFrame(rig, frame));
    EXPECT_EQ(CursorOf(rig), std::make_pair(12, 5));
    // A border change repaints the border, not the text.
    EXPECT_LT(border_change, std::size_t{30 * 100 - 25 * 80 + 25 * 12});
  }
}

// ---------------------------------------------------------------- bytes against a shadow

// A terminal of 80x25 known to show `frame` (its cursor hidden and underlined), with
// `pen` and the cursor at row 1, column 1.
ScreenShadow Showing(const pc::Frame& frame) {
  ScreenShadow shown;
  shown.Resize(TerminalSize{});
  shown.repaint_all = false;
  shown.cells = frame.cells;
  for (auto& row : shown.known) row.set();
  shown.border = frame.border;
  shown.pen = Pen{7, 0, false};
  shown.cursor = Position{1, 1};
  shown.cursor_shown = false;
  shown.shape = pc::CursorShape::kUnderline;
  return shown;
}

pc::Frame BlankFrame() {
  pc::Frame frame;
  for (auto& row : frame.cells) row.fill(pc::Cell{' ', 0x07});
  frame.cursor_visible = false;
  return frame;
}

void Fill(pc::Frame& frame, int row, pc::Cell cell) {
  frame.cells[pc::ScreenIndex(row)].fill(cell);
}

// Rows 12-25 of a's but row 25 of z's, shown; then the band scrolled up by one.
void ShowBand(ScreenShadow& s) {
  for (int row = 12; row <= 25; ++row) s.cells[pc::ScreenIndex(row)].fill({'a', 0x07});
  s.cells[24].fill(pc::Cell{'z', 0x07});
}
void ScrollBandUpOne(pc::Frame& f) {
  for (int row = 12; row <= 25; ++row) Fill(f, row, pc::Cell{'a', 0x07});
  Fill(f, 24, pc::Cell{'z', 0x07});
  Fill(f, 25, pc::Cell{' ', 0x07});
  f.NoteScroll(12, 25);
}

// The bytes of one frame, exactly, where the terminal is known to show a blank screen
// changed by `before` and the frame is that screen changed by `change`: the shortest form
// of each change, and what the shadow then holds of the cursor and the pen.
TEST(RasterizerTest, EachChangeCostsItsShortestBytes) {
  struct Case {
    const char* name;
    TerminalCapabilities caps;
    std::function<void(ScreenShadow&)> before;
    std::function<void(pc::Frame&)> change;
    std::string body;  // between the synchronized update's markers; empty: no bytes at all
    std::optional<Position> cursor;
    std::optional<Pen> pen = Pen{7, 0, false};
  };
  // Laid out by hand: clang-format releases disagree on lambdas inside a table.
  // clang-format off
  const Case cases[] = {
      {"a cell far from the cursor: a move", kAnsi16, [](ScreenShadow&) {},
       [](pc::Frame& f) { f.at(5, 10).ch = 'x'; }, "\x1b[5;10Hx", Position{5, 11}},
      {"a cell just right of the cursor: the cells between written, not a move", kAnsi16,
       [](ScreenShadow& s) {
         s.cursor = Position{5, 10};
       },
       [](pc::Frame& f) { f.at(5, 12).ch = 'x'; }, "  x", Position{5, 13}},
      {"cells between in another colour: a move", kAnsi16,
       [](ScreenShadow& s) {
         s.cursor = Position{5, 10};
         s.cells[4][10] = pc::Cell{' ', 0x17};
       },
       [](pc::Frame& f) {
         f.at(5, 11).attr = 0x17;
         f.at(5, 12).ch = 'x';
       },
       "\x1b[5;12Hx", Position{5, 13}},
      {"a new colour: only the attributes that differ", kAnsi16,
       [](ScreenShadow& s) {
         s.cursor = Position{5, 10};
       },
       [](pc::Frame& f) {
         f.at(5, 10) = pc::Cell{'x', 0x1F};
       },
       "\x1b[97;44mx", Position{5, 11}, Pen{15, 1, false}},
      {"the pen unknown: the attributes start with a reset", kAnsi16,
       [](ScreenShadow& s) {
         s.cursor = Position{5, 10};
         s.pen.reset();
       },
       [](pc::Frame& f) {
         f.at(5, 10) = pc::Cell{'x', 0x9F};
       },
       "\x1b[0;5;97;44mx", Position{5, 11}, Pen{15, 1, true}},
      {"the Linux console: a bright foreground is bold",
       TerminalCapabilities{.linux_console = true},
       [](ScreenShadow& s) {
         s.cursor = Position{5, 10};
       },
       [](pc::Frame& f) {
         f.at(5, 10) = pc::Cell{'x', 0x0E};
       },
       "\x1b[1;33mx", Position{5, 11}, Pen{14, 0, false}},
      {"a cell that looks the same is not drawn again", kAnsi16,
       [](ScreenShadow& s) {
         s.cells[4][9] = pc::Cell{0, 0x07};
       },
       [](pc::Frame&) {}, "", Position{1, 1}},
      {"without colours a colour change is no change", kNoColor,
       [](ScreenShadow& s) {
         s.cells[4][9] = pc::Cell{'x', 0x07};
         s.pen = Pen{0, 0, false};
       },
       [](pc::Frame& f) {
         f.at(5, 10) = pc::Cell{'x', 0x1F};
       },
       "", Position{1, 1}, Pen{0, 0, false}},
      {"a row's text cleared: erased to its end", kAnsi16,
       [](ScreenShadow& s) {
         s.cells[4].fill(pc::Cell{'x', 0x07});
       },
       [](pc::Frame&) {}, "\x1b[5;1H\x1b[K", Position{5, 1}},
      {"without erases in the current colours: spaces, and the cursor unknown after the last "
       "column",
       kNoBce,
       [](ScreenShadow& s) {
         s.cells[4].fill(pc::Cell{'x', 0x07});
       },
       [](pc::Frame&) {}, "\x1b[5;1H" + std::string(80, ' '), std::nullopt},
      {"a blinking blank is drawn, never erased", kAnsi16,
       [](ScreenShadow& s) {
         s.cells[4].fill(pc::Cell{'x', 0x07});
       },
       [](pc::Frame& f) {
         Fill(f, 5, pc::Cell{' ', 0x87});
       },
       "\x1b[5;1H\x1b[5m" + std::string(80, ' '), std::nullopt, Pen{7, 0, true}},
      {"a row's end cleared after the text it keeps: erased from the first cell to draw", kAnsi16,
       [](ScreenShadow& s) {
         s.cells[4].fill(pc::Cell{'x', 0x07});
         std::fill_n(s.cells[4].begin(), 16, pc::Cell{'P', 0x07});
       },
       [](pc::Frame& f) { Print(f, 5, 1, std::string(16, 'P'), 0x07); }, "\x1b[5;17H\x1b[K",
       Position{5, 17}},
      {"the last column written: the cursor shown there is placed by a move", kAnsi16,
       [](ScreenShadow& s) {
         s.cursor = Position{5, 80};
       },
       [](pc::Frame& f) {
         f.at(5, 80).ch = 'x';
         f.cursor_visible = true;
         f.cursor_row = 5;
         f.cursor_col = 80;
       },
       "x\x1b[5;80H\x1b[?25h", Position{5, 80}},
      {"a band scroll: the terminal's own scrolling, the new row a known blank", kAnsi16,
       ShowBand, ScrollBandUpOne,
       "\x1b[12;25r\x1b[25;1H\x1b[1S\x1b[r", std::nullopt},
      {"a band scroll on the Linux console: lines deleted",
       TerminalCapabilities{.linux_console = true},
       ShowBand, ScrollBandUpOne,
       "\x1b[12;25r\x1b[12;1H\x1b[1M\x1b[r", std::nullopt},
      {"a terminal that may show anything: the scroll region reset and the screen cleared", kAnsi16,
       [](ScreenShadow& s) { s.Forget(); }, [](pc::Frame&) {},
       "\x1b[?25l\x1b[r\x1b[0;37;40m\x1b[2J", std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rasterizer rasterizer(c.caps);
    pc::Frame frame = BlankFrame();
    ScreenShadow shown = Showing(frame);
    c.before(shown);
    c.change(frame);
    const std::string bytes = rasterizer.Draw(frame, shown);
    const std::string expected = c.body.empty() ? std::string()
                                                : std::string(seq::kBeginSynchronized) + c.body +
                                                      std::string(seq::kEndSynchronized);
    EXPECT_EQ(testing::PrintToString(bytes), testing::PrintToString(expected));
    EXPECT_EQ(shown.cursor, c.cursor);
    EXPECT_EQ(shown.pen, c.pen);
    EXPECT_TRUE(frame.scrolls.empty()) << "the scroll hints are taken";
    EXPECT_EQ(rasterizer.Draw(frame, shown), "") << "the shadow shows the frame now";
  }
}

// At a wait the notice also says what is awaited on the screen nobody can see: a key at
// the screen's prompt (its last line with text at or above the cursor), or the pause's end.
TEST(RasterizerTest, TheNoticeSaysWhatTheProgramWaitsFor) {
  struct Case {
    const char* name;
    int cols;
    pc::KeyWait wait;
    int cursor_row;
    const char* second_row;  // trimmed; "" for none
  };
  for (const Case& c :
       {Case{"running", 60, pc::KeyWait::kNone, 21, ""},
        Case{"the title's key", 60, pc::KeyWait::kKey, 21,
             "A key is awaited at: PRESS ANY KEY TO CONTINUE"},
        Case{"the end's key", 60, pc::KeyWait::kKey, 22,
             "A key is awaited at: Hit any key to return to system"},
        Case{"the pause", 60, pc::KeyWait::kPause, 22, "Paused: a key goes on"},
        Case{"a narrow terminal", 30, pc::KeyWait::kKey, 21, "A key is awaited at: PRESS ANY"}}) {
    SCOPED_TRACE(c.name);
    RendererRig rig(10, c.cols, kAnsi16);
    pc::Frame frame;
    Print(frame, 20, 26, "PRESS ANY KEY TO CONTINUE", 0x14);
    Print(frame, 22, 1, "Hit any key to return to system", 0x07);
    frame.cursor_row = c.cursor_row;
    frame.key_wait = c.wait;
    rig.Present(frame);
    int notice_row = 0;
    for (int row = 1; row <= rig.screen.Rows(); ++row)
      if (rig.screen.Row(row).find("NUMINO needs") != std::string::npos) notice_row = row;
    ASSERT_GT(notice_row, 0) << rig.screen.Row(5);
    ASSERT_LT(notice_row, rig.screen.Rows());
    const std::string second = rig.screen.Row(notice_row + 1);
    const auto first = second.find_first_not_of(' ');
    EXPECT_EQ(first == std::string::npos
                  ? ""
                  : second.substr(first, second.find_last_not_of(' ') - first + 1),
              c.second_row);

    // Once the program runs again, the notice says so no more.
    frame.key_wait = pc::KeyWait::kNone;
    rig.Present(frame);
    EXPECT_EQ(rig.screen.Row(notice_row + 1), std::string(static_cast<std::size_t>(c.cols), ' '));
  }
}

TEST(RasterizerTest, SmallerTerminalShowsANoticeUntilItIsLargeEnough) {
  RendererRig rig(20, 60, kAnsi16);
  pc::Frame frame = PatternFrame(0);
  Print(frame, 1, 1, "ZZZZ", 0x1E);
  rig.Present(frame);
  auto shows_notice = [&](const std::string& size) {
    std::string all;
    for (int row = 1; row <= rig.screen.Rows(); ++row) all += rig.screen.Row(row) + "\n";
    return all.find("80 x 12") != std::string::npos && all.find(size) != std::string::npos &&
           all.find("ZZZZ") == std::string::npos;
  };
  EXPECT_TRUE(shows_notice("60 x 20"));
  EXPECT_FALSE(rig.screen.CursorVisible());
  frame.at(3, 3).ch = 'Q';
  frame.cursor_visible = true;
  EXPECT_EQ(rig.Present(frame), "");

  rig.Resize(25, 79);
  rig.Present(frame);
  EXPECT_TRUE(shows_notice("79 x 25"));

  rig.Resize(11, 120);
  rig.Present(frame);
  EXPECT_TRUE(shows_notice("120 x 11"));

  rig.Resize(12, 80);
  rig.Present(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));
  EXPECT_TRUE(rig.screen.CursorVisible());

  rig.Resize(25, 80);
  rig.Present(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));
}

// A terminal of 80 columns and fewer rows shows a view of its own height: rows 1..H while
// the cursor is on row H or above, else the H rows that end at the cursor's row. Each
// height walks the cursor down and back up, so that the view moves both ways.
TEST(RasterizerTest, ShorterTerminalShowsAViewThatFollowsTheCursor) {
  struct Step {
    int cursor_row;
    int top;  // the text row on the terminal's first row
  };
  struct Case {
    int rows, cols;
    TerminalCapabilities caps;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {12, 80, kAnsi16, {{1, 1}, {12, 1}, {13, 2}, {25, 14}, {20, 9}, {3, 1}}},
      {23, 80, kAnsi16, {{14, 1}, {23, 1}, {24, 2}, {25, 3}, {22, 1}}},
      {24, 80, kAnsi16, {{14, 1}, {24, 1}, {25, 2}, {1, 1}}},
      {23, 100, kAnsi16, {{10, 1}, {25, 3}, {23, 1}}},  // with the border at the right
      {24, 80, kNoBce, {{25, 2}, {24, 1}}},
  };
  for (const Case& c : cases) {
    RendererRig rig(c.rows, c.cols, c.caps);
    pc::Frame frame = PatternFrame(1);
    frame.cursor_visible = true;
    frame.cursor_col = 7;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + ", cursor on row " +
                   std::to_string(step.cursor_row));
      EXPECT_EQ(ViewTop(std::min(c.rows, pc::kScreenRows), step.cursor_row), step.top);
      frame.cursor_row = step.cursor_row;
      EXPECT_EQ(emulator::FirstRowShown(c.rows, frame), step.top);
      frame.at(step.cursor_row, 1) = pc::Cell{'@', 0x4F};  // a change with every step
      rig.Present(frame);
      EXPECT_TRUE(ShowsFrame(rig, frame));
      EXPECT_EQ(CursorOf(rig), std::make_pair(step.cursor_row - step.top + 1, 7));
      EXPECT_TRUE(rig.screen.CursorVisible());
    }
  }
}

// The print window scrolls inside a view: the terminal's own scrolling still moves the
// part of the band the view shows, rows that come in from below the view are drawn after
// it, and a band above the view costs nothing.
TEST(RasterizerTest, BandScrollsInsideAViewUseTheTerminalsScrolling) {
  struct Case {
    const char* name;
    int rows;
    int cursor_row;
    int top, bottom;      // the band
    const char* region;   // the terminal's scroll region, or "" for none
    std::size_t at_most;  // bytes for one scrolled-in result line
  };
  for (const Case& c : {Case{"band inside the view", 23, 25, 12, 25, "\x1b[10;23r", 100},
                        Case{"band from above the view", 23, 25, 1, 25, "\x1b[1;23r", 100},
                        Case{"band into rows below the view", 23, 20, 12, 25, "\x1b[12;23r", 100},
                        Case{"band above the view", 12, 25, 2, 8, "", 0}}) {
    SCOPED_TRACE(c.name);
    RendererRig rig(c.rows, 80, kAnsi16);
    pc::Frame frame = MenuFrame();
    frame.cursor_row = c.cursor_row;
    rig.Present(frame);
    ASSERT_TRUE(ShowsFrame(rig, frame));
    for (int step = 1; step <= 5; ++step) {
      SCOPED_TRACE(step);
      ScrollWindow(frame, c.top, c.bottom, 0x12);
      Print(frame, c.bottom, 1, PickLine(step), 0x1E);
      const std::string bytes = rig.Present(frame);
      EXPECT_TRUE(ShowsFrame(rig, frame));
      if (*c.region != '\0') {
        EXPECT_NE(bytes.find(c.region), std::string::npos);
      }
      EXPECT_LE(bytes.size(), c.at_most);
    }
  }
}

// Where the notice stands in for the text, the end screen is written out as lines in the
// terminal's colours, from the first row that holds text to the cursor's row; a row that
// holds text is ended, so that the next output starts on a line of its own.
TEST(RasterizerTest, FinishWritesTheEndScreenAsLinesWhereTheNoticeStood) {
  struct Case {
    const char* name;
    int rows, cols;
    int cursor_row, cursor_col;
    std::vector<std::string> shown;  // the terminal's rows from the top
    std::pair<int, int> cursor;
  };
  const std::string report = "Device unavailable in module NUMINO   at address 1234:ABCD";
  const std::string question = "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]ab*Break*";
  const std::string good_luck = std::string(9, ' ') + "GOOD LUCK";
  for (const Case& c :
       {Case{"cursor below the text",
             10,
             70,
             24,
             1,
             {good_luck, "", report, "", question, "", ""},
             {7, 1}},
        Case{"cursor after the text",
             8,
             79,
             22,
             66,
             {good_luck, "", report, "", question, ""},
             {6, 1}},
        Case{"more rows than the terminal", 3, 120, 24, 1, {question, "", ""}, {3, 1}},
        Case{"narrow: long rows wrap",
             6,
             40,
             22,
             66,
             {report.substr(0, 40), report.substr(40), "", question.substr(0, 40),
              question.substr(40), ""},
             {6, 1}}}) {
    SCOPED_TRACE(c.name);
    RendererRig rig(c.rows, c.cols, kAnsi16);
    pc::Frame frame;
    for (auto& row : frame.cells) row.fill(pc::Cell{' ', 0x17});
    Print(frame, 18, 10, "GOOD LUCK", 0x1E);
    Print(frame, 20, 1, report, 0x1E);
    Print(frame, 22, 1, question, 0x1E);
    frame.cursor_row = c.cursor_row;
    frame.cursor_col = c.cursor_col;
    rig.Present(frame);
    rig.Finish(frame);
    for (int row = 1; row <= c.rows; ++row) {
      SCOPED_TRACE(row);
      std::string want =
          row <= static_cast<int>(c.shown.size()) ? c.shown[pc::ScreenIndex(row)] : "";
      want.resize(static_cast<std::size_t>(c.cols), ' ');
      EXPECT_EQ(rig.screen.Row(row), want);
      EXPECT_EQ(rig.screen.At(row, 1).bg, emulator::kDefaultColour);
    }
    EXPECT_EQ(CursorOf(rig), c.cursor);
    EXPECT_TRUE(rig.screen.CursorVisible());
  }
}

TEST(RasterizerTest, ResizeRepaintsWhateverTheTerminalShowsNow) {
  RendererRig rig(25, 80, kAnsi16);
  pc::Frame frame = PatternFrame(4);
  rig.Present(frame);
  // Another program scribbles on the terminal and leaves a scroll region behind.
  rig.screen.Feed("\x1b[0m\x1b[2J\x1b[5;9r\x1b[3;3Hjunk\x1b[?25h");
  rig.Resize(25, 80);
  rig.Present(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));
  ScrollWindow(frame, 12, 25, 0x07);
  rig.Present(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));
}

TEST(RasterizerTest, CursorFollowsTheFrame) {
  struct Case {
    bool visible;
    int row, col;
    pc::CursorShape shape;
    int vterm_shape;
  };
  RendererRig rig(25, 80, kAnsi16);
  pc::Frame frame = MenuFrame();
  for (Case c : {Case{true, 12, 5, pc::CursorShape::kUnderline, emulator::kUnderlineCursor},
                 Case{true, 25, 80, pc::CursorShape::kHalfBlock, emulator::kBlockCursor},
                 Case{false, 1, 1, pc::CursorShape::kUnderline, emulator::kBlockCursor},
                 Case{true, 1, 1, pc::CursorShape::kUnderline, emulator::kUnderlineCursor}}) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    frame.cursor_visible = c.visible;
    frame.cursor_row = c.row;
    frame.cursor_col = c.col;
    frame.cursor_shape = c.shape;
    frame.at(c.row, c.col).ch = 'x';  // drawing elsewhere must not lose the cursor
    rig.Present(frame);
    EXPECT_EQ(rig.screen.CursorVisible(), c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(CursorOf(rig), std::make_pair(c.row, c.col));
    EXPECT_EQ(rig.screen.CursorShape(), c.vterm_shape);
    EXPECT_FALSE(rig.screen.CursorBlink());
  }
}

TEST(RasterizerTest, FinishLeavesCursorShownAtTheFrameCursorAndColoursReset) {
  RendererRig rig(25, 80, kAnsi16);
  pc::Frame frame = MenuFrame();
  rig.Present(frame);
  Print(frame, 20, 1, "GOOD LUCK", 0x9E);
  frame.cursor_row = 22;
  frame.cursor_col = 1;
  rig.Finish(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));
  EXPECT_TRUE(rig.screen.CursorVisible());
  EXPECT_EQ(CursorOf(rig), std::make_pair(22, 1));
  EXPECT_EQ(rig.screen.Pen(), emulator::Cell{});  // default colours, no blink
}

// Every escape sequence the renderer may send. Anything else starting with ESC would be
// content turned into a control sequence.
const std::regex kRendererSequence(
    "\x1b\\[(\\d+;\\d+[Hr]|\\d+[SM]|[\\d;]+m|\\?25[hl]|\\?2026[hl]|r|2J|K|J|[024] q|\\?[024]c)");

// Scans output for anything but text and the renderer's own sequences.
testing::AssertionResult OnlyTextAndOwnSequences(const std::string& bytes, bool utf8) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) {
      std::smatch match;
      if (!std::regex_search(bytes.cbegin() + static_cast<std::ptrdiff_t>(i), bytes.cend(), match,
                             kRendererSequence, std::regex_constants::match_continuous)) {
        return testing::AssertionFailure() << "unknown sequence at " << i << ": "
                                           << testing::PrintToString(bytes.substr(i, 12));
      }
      i += static_cast<std::size_t>(match.length()) - 1;
    } else if (byte < 0x20 || byte == 0x7f) {
      return testing::AssertionFailure() << "control byte " << int{byte} << " at " << i;
    } else if (byte >= 0x80 && !utf8) {
      return testing::AssertionFailure() << "non-ASCII byte " << int{byte} << " at " << i;
    } else if (byte == 0xC2 && i + 1 < bytes.size() &&
               static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
      return testing::AssertionFailure() << "C1 control at " << i;  // U+0080..U+009F
    }
  }
  return testing::AssertionSuccess();
}

TEST(RasterizerTest, EveryCodeBecomesAGlyphNeverAControl) {
  for (TerminalCapabilities caps :
       {kAnsi16, kTruecolor, kNoColor, kAscii, TerminalCapabilities{.linux_console = true}}) {
    RendererRig rig(30, 100, caps);
    std::string all;
    pc::Frame frame = PatternFrame(0);
    frame.cursor_visible = true;
    all += rig.Present(frame);
    frame.cursor_shape = pc::CursorShape::kHalfBlock;
    for (int i = 0; i < 16; ++i) ScrollWindow(frame, 12, 25, static_cast<std::uint8_t>(i * 16));
    for (int code = 0; code < 256; ++code)
      frame.at(1 + code / 80, 1 + code % 80).ch = static_cast<std::uint8_t>(code);
    all += rig.Present(frame);
    rig.Resize(20, 60);
    all += rig.Present(frame);
    rig.Resize(30, 100);
    all += rig.Present(frame);
    all += rig.Finish(frame);
    EXPECT_TRUE(OnlyTextAndOwnSequences(all, caps.utf8));
  }
}

TEST(RasterizerTest, NoColorSendsNoColourAttributes) {
  RendererRig rig(30, 100, kNoColor);
  pc::Frame frame = PatternFrame(5);
  std::string bytes = rig.Present(frame);
  EXPECT_TRUE(ShowsFrame(rig, frame));  // blink kept, colours the terminal's own
  std::set<std::string> params;
  const std::regex sgr("\x1b\\[([\\d;]*)m");
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), sgr), end; it != end; ++it) {
    std::stringstream list((*it)[1].str());
    for (std::string param; std::getline(list, param, ';');) params.insert(param);
  }
  EXPECT_TRUE(std::includes(std::set<std::string>{"0", "5", "25"}.begin(),
                            std::set<std::string>{"0", "5", "25"}.end(), params.begin(),
                            params.end()))
      << testing::PrintToString(params);
}

TEST(RasterizerTest, LinuxConsoleGetsItsOwnCursorShapes) {
  RendererRig rig(25, 80, TerminalCapabilities{.linux_console = true});
  pc::Frame frame;
  frame.cursor_visible = true;
  std::string underline = rig.Present(frame);
  frame.cursor_shape = pc::CursorShape::kHalfBlock;
  std::string half_block = rig.Present(frame);
  std::string finish = rig.Finish(frame);
  EXPECT_NE(underline.find("\x1b[?2c"), std::string::npos);
  EXPECT_NE(half_block.find("\x1b[?4c"), std::string::npos);
  EXPECT_NE(finish.find("\x1b[?0c"), std::string::npos);
  EXPECT_EQ((underline + half_block + finish).find(" q"), std::string::npos);
}

}  // namespace
}  // namespace terminal
