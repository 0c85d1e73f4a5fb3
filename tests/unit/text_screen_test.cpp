/*
 * Drives a TextScreen through its public calls and compares the cells, cursor, border, scroll
 * records and connected byte streams with worked values. Paint gives each row its own letter, so
 * that RowIsPainted can tell which row a scroll or clear left where, while RowIsBlank tells which
 * colours an emptied row took. Column 81 runs through many cases: it is the state after a
 * character has landed in column 80, with the move to the next row still pending. Setup order
 * matters, since SetPrintWindow moves the cursor to the window's top row, so tests place the
 * cursor after it. The last test checks the error texts on their own.
 */
#include "console/text_screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/error_codes.hpp"
#include "test_text.hpp"
#include "screen_rows.hpp"

namespace console {
namespace {

using pc::BandScroll;
using pc::Cell;
using std::nullopt;

constexpr std::uint8_t kPaintAttr = 0x1E;  // yellow on blue
constexpr std::uint8_t kWhiteOnBlack = 0x07;
// The background sits in the high four bits and the foreground in the low four: SetColors(4, 2, 0)
// gives 0x24.
constexpr std::uint8_t kRedOnGreen = 0x24;

// A space in other colours does not count as blank, so this also proves which colours a clear or
// scroll used.
bool RowIsBlank(const TextScreen& screen, int row, std::uint8_t attr) {
  for (int col = 1; col <= pc::kScreenCols; ++col) {
    if (screen.cell(row, col) != Cell{' ', attr}) return false;
  }
  return true;
}

// Fills every row with its own letter ('A' on row 1) in yellow on blue, straight into
// the cells, so that each row can be recognised after clears and scrolls.
void Paint(TextScreen& screen) {
  for (int row = 1; row <= pc::kScreenRows; ++row) {
    for (int col = 1; col <= pc::kScreenCols; ++col) {
      // Writing through the frame leaves the cursor, the scroll records and the connected streams
      // as they were. Row 25 gets 'Y', the letter to look for on row 24 after the whole screen
      // scrolls by one.
      screen.frame().at(row, col) = {static_cast<std::uint8_t>('A' + row - 1), kPaintAttr};
    }
  }
}

// The row now on the screen and the row it was painted as are separate arguments: after a scroll
// by one, row 12 is expected to look painted as row 13, which is the letter 'M'.
bool RowIsPainted(const TextScreen& screen, int row, int painted_as) {
  for (int col = 1; col <= pc::kScreenCols; ++col) {
    if (screen.cell(row, col) !=
        Cell{static_cast<std::uint8_t>('A' + painted_as - 1), kPaintAttr}) {
      return false;
    }
  }
  return true;
}

// Splitting at white space keeps a check independent of how far apart the words stand.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void ExpectCursor(const TextScreen& screen, int row, int col) {
  EXPECT_EQ(screen.cursor_row(), row);
  EXPECT_EQ(screen.cursor_col(), col);
  EXPECT_EQ(screen.frame().cursor_row, row);
  // The screen's own column may be 81, past the edge, but the frame's mark has no such place and
  // stays on 80.
  EXPECT_EQ(screen.frame().cursor_col, std::min(col, 80)) << "mark of column " << col;
}

// --- Colours ---

struct ColourCase {
  // An empty value stands for an argument left out of the call.
  std::optional<int> fg, bg, border;
  std::uint8_t attribute;
  int border_shown;
};

// A foreground of 16 or more sets the top bit of the attribute, and only the low three bits of the
// background are used. So 18 on 1 is 0x80 + 0x10 + 2 = 0x92, and 15 on 9 is 0x1F, as it would be
// on 1. The border is kept in full, up to 15.
TEST(TextScreenColours, AttributeAndBorderFollowTheColours) {
  const ColourCase cases[] = {
      {2, 1, 4, 0x12, 4},
      {14, 1, 4, 0x1E, 4},
      {4, 1, 4, 0x14, 4},
      {14, 1, 1, 0x1E, 1},
      {7, 0, 0, 0x07, 0},
      {4, 0, 0, 0x04, 0},
      {18, 1, 0, 0x92, 0},
      {31, 15, 15, 0xFF, 15},
      {16, 8, 3, 0x80, 3},
      {15, 9, 0, 0x1F, 0},
      // An omitted colour keeps the initial value (7 on 0, border 0).
      {nullopt, 2, nullopt, 0x27, 0},
      {20, nullopt, nullopt, 0x84, 0},
      {nullopt, nullopt, 9, 0x07, 9},
  };
  for (const auto& c : cases) {
    // A new screen for each case, because an omitted colour is expected to show the initial value
    // and not the one the case before it set.
    TextScreen screen;
    screen.SetColors(c.fg, c.bg, c.border);
    screen.PrintText("Z", false);
    EXPECT_EQ(screen.attribute(), c.attribute) << c.fg.value_or(-1) << "," << c.bg.value_or(-1);
    EXPECT_EQ(screen.cell(1, 1), (Cell{'Z', c.attribute}));
    EXPECT_EQ(screen.frame().border, c.border_shown);
  }
}

TEST(TextScreenColours, ChangeKeepsCellsAlreadyOnScreen) {
  TextScreen screen;
  screen.SetColors(14, 1, 4);
  screen.ClearScreen();
  // The line end puts the cursor on row 2, so the later X lands at row 2, column 1 and leaves
  // HELLO alone.
  screen.PrintText("HELLO", true);
  screen.SetColors(7, 0, 0);
  screen.PrintText("X", false);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'H', 0x1E}));
  // The cell just after HELLO was written by the clear, not by printing, and it too keeps the old
  // colours. The new ones show only in what is written after the change, until the next clear
  // repaints the rows.
  EXPECT_EQ(screen.cell(1, 6), (Cell{' ', 0x1E}));
  EXPECT_TRUE(RowIsBlank(screen, 10, 0x1E));
  EXPECT_EQ(screen.cell(2, 1), (Cell{'X', kWhiteOnBlack}));
  screen.ClearScreen();
  EXPECT_TRUE(RowIsBlank(screen, 1, kWhiteOnBlack));
}

// --- Arguments out of range ---

struct Snapshot {
  // Held by value, so that later calls on the screen cannot alter what was recorded.
  pc::Frame frame;
  int row, col, fg, bg, top, bottom;

  explicit Snapshot(const TextScreen& s)
      : frame(s.frame()),
        row(s.cursor_row()),
        col(s.cursor_col()),
        fg(s.foreground()),
        bg(s.background()),
        top(s.window_top()),
        bottom(s.window_bottom()) {}
  // A piece of state is guarded by the range test only if it is compared here, so a new field has
  // to be added to the constructor and to this comparison.
  bool operator==(const Snapshot& o) const {
    return frame.cells == o.frame.cells && frame.cursor_row == o.frame.cursor_row &&
           frame.cursor_col == o.frame.cursor_col && frame.border == o.frame.border &&
           frame.scrolls == o.frame.scrolls && row == o.row && col == o.col && fg == o.fg &&
           bg == o.bg && top == o.top && bottom == o.bottom;
  }
};

struct CallCase {
  const char* name;
  std::function<void(TextScreen&)> call;
};

// Colours 14 on 1 with border 4, window 12 to 24, cursor on row 20 column 30, and
// something on the screen.
TextScreen PreparedScreen() {
  TextScreen screen;
  Paint(screen);
  screen.SetColors(14, 1, 4);
  // The window comes before the cursor: setting it moves the cursor to row 12, and MoveCursor then
  // checks row 20 against the window 12 to 24.
  screen.SetPrintWindow(12, 24);
  screen.MoveCursor(20, 30);
  // Starts the record empty, so that any scroll found later comes from the call under test.
  screen.frame().scrolls.clear();
  return screen;
}

// Several cases pair a good argument with a bad one, such as row 13 with column 81 or foreground 3
// with background 16. They hold only if all arguments are checked before the first is stored,
// otherwise the cursor row or the foreground would already have changed.
TEST(TextScreenRanges, OutOfRangeFailsWithError5AndChangesNothing) {
  const CallCase cases[] = {
      {"no colour", [](TextScreen& s) { s.SetColors(nullopt, nullopt, nullopt); }},
      {"fg -1", [](TextScreen& s) { s.SetColors(-1, nullopt, nullopt); }},
      {"fg 32", [](TextScreen& s) { s.SetColors(32, 2, 2); }},
      {"bg -1", [](TextScreen& s) { s.SetColors(nullopt, -1, nullopt); }},
      {"bg 16", [](TextScreen& s) { s.SetColors(3, 16, 2); }},
      {"border -1", [](TextScreen& s) { s.SetColors(nullopt, nullopt, -1); }},
      {"border 16", [](TextScreen& s) { s.SetColors(3, 2, 16); }},
      {"clear scope 1", [](TextScreen& s) { s.ClearScreen(1); }},
      {"clear scope -1", [](TextScreen& s) { s.ClearScreen(-1); }},
      {"row above window", [](TextScreen& s) { s.MoveCursor(11, 1); }},
      {"row 0", [](TextScreen& s) { s.MoveCursor(0, nullopt); }},
      {"row 26", [](TextScreen& s) { s.MoveCursor(26, 1); }},
      {"column 0", [](TextScreen& s) { s.MoveCursor(nullopt, 0); }},
      {"column 81", [](TextScreen& s) { s.MoveCursor(20, 81); }},
      {"good row, bad column", [](TextScreen& s) { s.MoveCursor(13, 81); }},
      {"window top 0", [](TextScreen& s) { s.SetPrintWindow(0, 5); }},
      {"window top > bottom", [](TextScreen& s) { s.SetPrintWindow(6, 5); }},
      {"window bottom 26", [](TextScreen& s) { s.SetPrintWindow(1, 26); }},
      {"set cursor row 0", [](TextScreen& s) { s.SetCursor(0, 1); }},
      {"set cursor row 26", [](TextScreen& s) { s.SetCursor(26, 1); }},
      {"set cursor column 82", [](TextScreen& s) { s.SetCursor(1, 82); }},
  };
  for (const auto& c : cases) {
    TextScreen screen = PreparedScreen();
    const Snapshot before(screen);
    try {
      c.call(screen);
      // Reached only when the call returns normally. The comparison after the handler runs either
      // way, so a call that wrongly succeeds also reports whether it changed something.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const ServiceFailure& failure) {
      EXPECT_EQ(failure.code, ErrorCode::kIllegalFunctionCall) << c.name;
    }
    EXPECT_TRUE(Snapshot(screen) == before) << c.name << ": state changed";
  }
}

// The foreground goes up to 31 but the background and border only to 15. Row 25 is open to
// MoveCursor even though the prepared window ends at 24, while row 11 in the failing cases is not.
TEST(TextScreenRanges, LimitsThemselvesAreAccepted) {
  const CallCase cases[] = {
      {"fg 31, bg 15, border 15", [](TextScreen& s) { s.SetColors(31, 15, 15); }},
      {"fg 0, bg 0, border 0", [](TextScreen& s) { s.SetColors(0, 0, 0); }},
      {"clear scope 0", [](TextScreen& s) { s.ClearScreen(0); }},
      {"window rows",
       [](TextScreen& s) {
         s.MoveCursor(12, 1);
         s.MoveCursor(24, 80);
       }},
      {"row 25 outside window", [](TextScreen& s) { s.MoveCursor(25, nullopt); }},
      {"nothing given", [](TextScreen& s) { s.MoveCursor(nullopt, nullopt); }},
      {"window 25 to 25", [](TextScreen& s) { s.SetPrintWindow(25, 25); }},
      {"window 1 to 25", [](TextScreen& s) { s.SetPrintWindow(1, 25); }},
      {"set cursor anywhere",
       [](TextScreen& s) {
         // SetCursor does not look at the window, here 12 to 24, and takes column 81, which
         // MoveCursor refuses.
         s.SetCursor(1, 81);
         s.SetCursor(25, 1);
       }},
  };
  for (const auto& c : cases) {
    TextScreen screen = PreparedScreen();
    EXPECT_NO_THROW(c.call(screen)) << c.name;
  }
}

// --- Clearing and the print window ---

struct ClearCase {
  int top, bottom;
  std::optional<int> scope;
  int first_cleared, last_cleared;  // besides row 25, which every clear covers
};

// Without a scope the window's rows are cleared, with scope 0 the whole screen. Row 25 goes in
// both: window 5 to 10 without a scope clears rows 5 to 10 and 25, and leaves 11 to 24 painted.
TEST(TextScreenClear, ClearsItsRowsInTheCurrentColoursAndHomesToTheWindowTop) {
  const ClearCase cases[] = {
      {12, 25, nullopt, 12, 25}, {1, 24, nullopt, 1, 25}, {5, 10, nullopt, 5, 10},
      {12, 25, 0, 1, 25},        {5, 10, 0, 1, 25},
  };
  for (const auto& c : cases) {
    TextScreen screen;
    Paint(screen);
    screen.SetPrintWindow(c.top, c.bottom);
    screen.SetColors(4, 0, 0);
    screen.ClearScreen(c.scope);
    for (int row = 1; row <= 25; ++row) {
      const bool cleared = (row >= c.first_cleared && row <= c.last_cleared) || row == 25;
      EXPECT_EQ(cleared ? RowIsBlank(screen, row, 0x04) : RowIsPainted(screen, row, row), true)
          << "window " << c.top << "-" << c.bottom << " row " << row;
    }
    // Even when scope 0 has cleared from row 1, the cursor goes to the window's top: row 5 for
    // window 5 to 10. The window itself is kept.
    ExpectCursor(screen, c.top, 1);
    EXPECT_EQ(screen.window_top(), c.top);
    EXPECT_EQ(screen.window_bottom(), c.bottom);
  }
}

TEST(TextScreenClear, SetPrintWindowMovesTheCursorAndClearsNothing) {
  TextScreen screen;
  screen.SetPrintWindow(12, 25);
  screen.ClearScreen(0);
  ExpectCursor(screen, 12, 1);
  // Painted after the clear, so that a row wiped by either of the next two window changes would
  // lose its letter.
  Paint(screen);
  screen.SetPrintWindow(1, 25);
  ExpectCursor(screen, 1, 1);
  screen.SetPrintWindow(12, 25);
  ExpectCursor(screen, 12, 1);
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowIsPainted(screen, row, row)) << row;
}

TEST(TextScreenClear, FunctionKeyLineIsDrawnByClearsOnlyWhileOn) {
  const std::vector<std::string> key_numbers = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  // Both scopes have to redraw row 25, the window clear as well as the whole-screen one.
  for (const std::optional<int> scope : {std::optional<int>{}, std::optional<int>{0}}) {
    TextScreen screen;
    screen.SetColors(2, 1, nullopt);
    screen.ToggleFunctionKeyLine();
    screen.ClearScreen(scope);
    EXPECT_EQ(Words(RowText(screen, 25)), key_numbers);
    // The line takes the current colours over its full width, 2 on 1 giving 0x12, and not just
    // under the numbers.
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(screen.cell(25, col).attr, 0x12) << col;
    EXPECT_TRUE(RowIsBlank(screen, 24, 0x12));

    // Switched off again, the line must be gone after the next clear, which leaves row 25 as blank
    // as the others.
    screen.ToggleFunctionKeyLine();
    screen.ClearScreen(scope);
    EXPECT_TRUE(RowIsBlank(screen, 25, 0x12));
  }
}

TEST(TextScreenCursor, MoveKeepsAnOmittedCoordinateEvenOutsideTheWindow) {
  TextScreen screen;
  screen.SetPrintWindow(12, 25);
  // Puts the cursor above the window, where MoveCursor would refuse to go if row 5 were given.
  // Leaving the row out keeps it without that check.
  screen.SetCursor(5, 10);
  screen.MoveCursor(nullopt, 30);
  ExpectCursor(screen, 5, 30);
  screen.MoveCursor(25, nullopt);
  ExpectCursor(screen, 25, 30);
  EXPECT_TRUE(RowIsBlank(screen, 5, kWhiteOnBlack)) << "moving writes nothing";
}

TEST(TextScreenCursor, MoveEndsThePastTheRightEdgeState) {
  TextScreen screen;
  screen.MoveCursor(3, 1);
  screen.PrintText(Letters(80, 'a'), false);
  ExpectCursor(screen, 3, 81);
  // With nothing given the move still has an effect: column 81 becomes 80. The next character then
  // overwrites the last column of row 3 instead of going to row 4.
  screen.MoveCursor(nullopt, nullopt);
  ExpectCursor(screen, 3, 80);
  screen.PrintText("!", false);
  EXPECT_EQ(screen.cell(3, 80).ch, '!');
  ExpectCursor(screen, 3, 81);
}

TEST(TextScreenCursor, ShowCursorSetsTheMark) {
  TextScreen screen;
  EXPECT_FALSE(screen.frame().cursor_visible);
  screen.ShowCursor(true, pc::CursorShape::kHalfBlock);
  EXPECT_TRUE(screen.frame().cursor_visible);
  EXPECT_EQ(screen.frame().cursor_shape, pc::CursorShape::kHalfBlock);
  // The shape is not remembered from the call before: left out, it goes back to the underline.
  screen.ShowCursor(false);
  EXPECT_FALSE(screen.frame().cursor_visible);
  EXPECT_EQ(screen.frame().cursor_shape, pc::CursorShape::kUnderline);
}

// --- Printing ---

struct PrintCase {
  const char* name;
  int start_col;  // on row 5 of the window 1 to 24
  int length;
  bool line_end;
  // Both are 0 when nothing is printed, and the check of the first character is skipped.
  int first_row, first_col;  // where the first character lands
  int end_row, end_col;
  bool echo_starts_with_cr;  // a line end by the fit rule
};

// Text that would pass column 80 starts on a new row, unless it already starts in column 1. Twelve
// characters from column 70 would end in 81 and move; eleven end in 80 and stay. From column 1, 85
// characters fill row 5 and put five on row 6, ending in column 6. From column 2 the same text
// first moves to row 6 and ends on row 7. An empty text never moves by this rule, even at column
// 81.
TEST(TextScreenPrint, FitRuleAndLineEnds) {
  const PrintCase cases[] = {
      {"12 at col 70 does not fit", 70, 12, false, 6, 1, 6, 13, true},
      {"11 at col 70 fits to col 80", 70, 11, false, 5, 70, 5, 81, false},
      {"80 from col 1", 1, 80, false, 5, 1, 5, 81, false},
      {"80 from col 1, line end", 1, 80, true, 5, 1, 6, 1, false},
      {"85 from col 1 runs on", 1, 85, false, 5, 1, 6, 6, false},
      {"85 from col 2", 2, 85, false, 6, 1, 7, 6, true},
      {"empty past the edge", 81, 0, false, 0, 0, 5, 81, false},
      {"empty past the edge, line end", 81, 0, true, 0, 0, 6, 1, false},
      {"one past the edge", 81, 1, false, 6, 1, 6, 2, true},
      {"empty mid-row, line end", 40, 0, true, 0, 0, 6, 1, false},
  };
  for (const auto& c : cases) {
    TextScreen screen;
    std::string echoed;
    screen.Connect({.echo = [&](std::uint8_t b) { echoed += static_cast<char>(b); }});
    screen.SetCursor(5, c.start_col);
    const std::string text = Letters(c.length, 'a');
    screen.PrintText(text, c.line_end);

    SCOPED_TRACE(c.name);
    if (c.length > 0) {
      EXPECT_EQ(screen.cell(c.first_row, c.first_col).ch, 'a');
    }
    if (c.first_col > 1) {
      // The cell before the text must still be blank, which shows that the text did not start too
      // early.
      EXPECT_EQ(screen.cell(c.first_row, c.first_col - 1).ch, ' ');
    }
    ExpectCursor(screen, c.end_row, c.end_col);
    // Running on past column 80 inside a long text adds nothing to the echo. A CR stands only for
    // a line end by the fit rule or one asked for.
    const std::string expected_echo =
        (c.echo_starts_with_cr ? "\r" : "") + text + (c.line_end ? "\r" : "");
    EXPECT_EQ(echoed, expected_echo);
  }
}

struct LineEndCase {
  int top, bottom, start_row;
  int end_row;
  bool scrolls;
};

// At the window's bottom, or on row 25 below it, a line end scrolls the window by one and leaves
// the cursor on its bottom row. Elsewhere the cursor goes down a row and nothing scrolls: from row
// 5, above the window 12 to 24, it goes to row 6.
TEST(TextScreenPrint, LineEndScrollsOnlyTheWindow) {
  const LineEndCase cases[] = {
      {12, 25, 25, 25, true},  // row 25 is the window's bottom
      {12, 24, 25, 24, true},  // row 25 below the window counts as its bottom
      {1, 24, 24, 24, true},  {12, 24, 20, 21, false},
      {12, 24, 5, 6, false},  // above the window it just moves down
      {25, 25, 25, 25, true},
  };
  for (const auto& c : cases) {
    TextScreen screen;
    Paint(screen);
    screen.SetColors(4, 2, 0);  // red on green: the row scrolled in takes these colours
    screen.SetPrintWindow(c.top, c.bottom);
    screen.SetCursor(c.start_row, 33);
    screen.PrintText("", true);

    SCOPED_TRACE("window " + std::to_string(c.top) + "-" + std::to_string(c.bottom) + " from row " +
                 std::to_string(c.start_row));
    ExpectCursor(screen, c.end_row, 1);
    for (int row = 1; row <= 25; ++row) {
      const bool in_window = row >= c.top && row <= c.bottom;
      if (!c.scrolls || !in_window) {
        EXPECT_TRUE(RowIsPainted(screen, row, row)) << row;
      } else if (row < c.bottom) {
        // Each window row but the last now shows the letter of the row below it, while rows
        // outside the window keep their own.
        EXPECT_TRUE(RowIsPainted(screen, row, row + 1)) << row;
      } else {
        EXPECT_TRUE(RowIsBlank(screen, row, kRedOnGreen)) << row;
      }
    }
    // The scroll must also be recorded with the window's own rows as its band, and a plain move
    // down must leave no record.
    const std::vector<BandScroll> expected_scrolls =
        c.scrolls ? std::vector<BandScroll>{{c.top, c.bottom, 1}} : std::vector<BandScroll>{};
    EXPECT_EQ(screen.frame().scrolls, expected_scrolls);
    EXPECT_EQ(screen.window_scrolls(), c.scrolls ? 1u : 0u);
  }
}

// Only PrintText, LineEnd and Echo reach the echo. PutChar and ConsoleWrite change the screen
// without it, and a row change in the middle of a long text sends no CR.
TEST(TextScreenPrint, EchoGetsPrintedTextAndLineEndsOnly) {
  TextScreen screen;
  std::string echoed;
  screen.Connect({.echo = [&](std::uint8_t b) { echoed += static_cast<char>(b); }});
  screen.SetPrintWindow(12, 13);
  screen.PrintText("YOUR PICKS: ", false);
  screen.PrintText("07 ", false);
  screen.PrintText("", true);
  screen.PrintText(Letters(70, 'a'), false);
  screen.PrintText(Letters(12, 'a'), true);   // fit rule, then asked for
  screen.PutChar('p');                        // line input's own writing
  screen.PrintText(Letters(90, 'a'), false);  // runs on past the edge
  screen.LineEnd();
  screen.Echo('e');
  screen.ConsoleWrite("report\r\n");
  screen.SetPrintWindow(1, 24);

  EXPECT_EQ(echoed, "YOUR PICKS: 07 \r" + Letters(70, 'a') + "\r" + Letters(12, 'a') + "\r" + "\r" +
                        Letters(90, 'a') + "\r" + "e");
  // The first line end only moves from row 12 to 13. From there the window scrolls for the 12
  // letters that do not fit after 70, for their own line end, for the 90 letters that do not fit
  // after the 'p', for their run past column 80, and for LineEnd: five in all.
  EXPECT_EQ(screen.window_scrolls(), 5u);
  // Scrolls of the same band that follow one another are joined into one record with their total
  // count.
  EXPECT_EQ(screen.frame().scrolls, (std::vector<BandScroll>{{12, 13, 5}}));
}

// Unlike the echo, this stream also gets ConsoleWrite's text, and its line ends are CR LF. PutChar
// is left out, so the answer 'y' appears once, from StreamText. The second CR LF after it comes
// from the fit rule: TOO LONG from column 75 would end in column 82. Moving the cursor or setting
// the window sends nothing.
TEST(TextScreenPrint, PlainStreamGetsTextWithCrLfLineEnds) {
  TextScreen screen;
  std::string plain;
  screen.Connect({.plain = [&](std::uint8_t b) { plain += static_cast<char>(b); }});
  screen.PrintText("Printer (Y/N)", false);
  screen.PrintText("? ", false);
  screen.PutChar('y');  // the typed answer goes out as text instead
  screen.StreamText("y");
  screen.LineEnd();
  screen.SetPrintWindow(12, 25);
  screen.MoveCursor(12, 75);
  screen.PrintText("TOO LONG", true);
  screen.ConsoleWrite("Out of paper\r\n");

  EXPECT_EQ(plain, "Printer (Y/N)? y\r\n\r\nTOO LONG\r\nOut of paper\r\n");
}

// --- Teletype output ---

TEST(TextScreenConsoleWrite, WritesIntoTheCellsColoursAndScrollsTheWholeScreen) {
  TextScreen screen;
  std::string echoed;
  screen.Connect({.echo = [&](std::uint8_t b) { echoed += static_cast<char>(b); }});
  Paint(screen);
  screen.SetPrintWindow(12, 24);
  screen.SetColors(4, 0, 0);
  // Row 25 lies below the window 12 to 24, so the line feed after "Out" has to scroll rows 1 to 25
  // and not just the window.
  screen.MoveCursor(25, 1);
  screen.ConsoleWrite("Out\r\nHit");

  for (int row = 1; row <= 23; ++row) EXPECT_TRUE(RowIsPainted(screen, row, row + 1)) << row;
  // Row 25 was painted with 'Y'. "Out" replaced its first three letters before the scroll carried
  // the row up to 24.
  EXPECT_EQ(RowText(screen, 24).substr(0, 5), "OutYY");
  EXPECT_EQ(screen.cell(24, 1), (Cell{'O', kPaintAttr}));
  EXPECT_EQ(RowText(screen, 25), "Hit" + std::string(77, ' '));
  // The characters take the colours of the cells they land in, and the row scrolled in has the
  // painted colours too, not the current 4 on 0.
  EXPECT_EQ(screen.cell(25, 1).attr, kPaintAttr);
  ExpectCursor(screen, 25, 4);
  EXPECT_EQ(screen.frame().scrolls, (std::vector<BandScroll>{{1, 25, 1}}));
  // This count covers the window's scrolls only, so a scroll of the whole screen appears in the
  // frame's record but not here.
  EXPECT_EQ(screen.window_scrolls(), 0u);
  EXPECT_EQ(screen.window_top(), 12);
  EXPECT_EQ(echoed, "");
}

TEST(TextScreenConsoleWrite, ContinuesOnTheNextRowAfterColumn80) {
  TextScreen screen;
  screen.MoveCursor(3, 79);
  screen.ConsoleWrite("ab");
  // After column 80 is filled the cursor waits at 81. The next character makes the move, so 'c'
  // lands at row 4, column 1.
  ExpectCursor(screen, 3, 81);
  screen.ConsoleWrite("c");
  EXPECT_EQ(RowText(screen, 3).substr(78), "ab");
  EXPECT_EQ(screen.cell(4, 1).ch, 'c');
  ExpectCursor(screen, 4, 2);
  screen.MoveCursor(3, 80);
  screen.ConsoleWrite("z\r\n");
  // The CR takes the waiting cursor back to column 1 of row 3 and the LF moves it to row 4. Had
  // column 80 wrapped at once, the LF would have ended on row 5.
  ExpectCursor(screen, 4, 1);  // no empty row after a full one
}

// --- Error messages ---

TEST(ErrorMessages, EachCodeHasItsTextAndOthersAreUnprintable) {
  // Zero, a negative code and codes without a text of their own, such as 6 and 255, share one
  // fallback message instead of failing.
  const std::pair<int, std::string_view> cases[] = {
      {5, "Illegal function call"}, {7, "Out of memory"},           {14, "Out of string space"},
      {24, "Device timeout"},       {25, "Device fault"},           {27, "Out of paper"},
      {57, "Device I/O error"},     {62, "Input past end of file"}, {68, "Device unavailable"},
      {70, "Permission denied"},    {71, "Disk not ready"},         {0, "Unprintable error"},
      {6, "Unprintable error"},     {255, "Unprintable error"},     {-5, "Unprintable error"},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(ErrorMessage(code), message) << code;
}

}  // namespace
}  // namespace console
