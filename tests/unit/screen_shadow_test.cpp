// The shadow's own rules: how a scroll moves what the terminal is known to show, and
// where the cursor is known to be after printing.
#include "terminal/screen/screen_shadow.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace terminal {
namespace {

// The terminal scrolled the band: the rows in it come from `count` rows below, with what
// is known of them and of their border columns; the rows that came in are the fill,
// known, or unknown without one; rows outside the band stay.
TEST(ScreenShadowTest, AScrollMovesRowsAndBringsInBlanksOrUnknowns) {
  struct Case {
    const char* name;
    pc::BandScroll band;
    std::optional<pc::Cell> fill;
    bool border_filled;
  };
  const Case cases[] = {
      {"one row, a known blank with its border", {12, 25, 1}, pc::Cell{' ', 0x1E}, true},
      {"three rows, nothing known of them", {12, 25, 3}, std::nullopt, false},
      {"the whole screen, a blank without its border", {1, 25, 2}, pc::Cell{' ', 0x07}, false},
      {"a band inside the screen", {3, 9, 4}, pc::Cell{' ', 0x70}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenShadow shown;
    for (int row = 1; row <= pc::kScreenRows; ++row) {
      shown.cells[pc::ScreenIndex(row)].fill(pc::Cell{static_cast<std::uint8_t>('@' + row), 7});
      shown.known[pc::ScreenIndex(row)].set();
      shown.known[pc::ScreenIndex(row)].reset(static_cast<std::size_t>(row % 7));  // one unknown
      shown.right_border_known[pc::ScreenIndex(row)] = row % 2 == 0;
    }
    const ScreenShadow before = shown;
    shown.Scroll(c.band, c.fill, c.border_filled);
    for (int row = 1; row <= pc::kScreenRows; ++row) {
      SCOPED_TRACE(row);
      const auto index = pc::ScreenIndex(row);
      const bool in_band = row >= c.band.top && row <= c.band.bottom;
      const int from = in_band ? row + c.band.count : row;
      if (!in_band || from <= c.band.bottom) {
        EXPECT_EQ(shown.cells[index], before.cells[pc::ScreenIndex(from)]);
        EXPECT_EQ(shown.known[index], before.known[pc::ScreenIndex(from)]);
        EXPECT_EQ(shown.right_border_known[index],
                  before.right_border_known[pc::ScreenIndex(from)]);
      } else if (c.fill) {
        EXPECT_TRUE(shown.known[index].all());
        for (const pc::Cell cell : shown.cells[index]) EXPECT_EQ(cell, *c.fill);
        EXPECT_EQ(shown.right_border_known[index], c.border_filled);
      } else {
        EXPECT_TRUE(shown.known[index].none());
        EXPECT_FALSE(shown.right_border_known[index]);
      }
    }
  }
}

// Printing moves the cursor right; once it passes the text's last column or the
// terminal's, it waits to wrap, which terminals treat differently: unknown.
TEST(ScreenShadowTest, TheCursorIsUnknownOncePastTheTextsOrTheTerminalsLastColumn) {
  struct Case {
    int cols;  // the terminal's
    int from;
    int columns;
    std::optional<int> to;
  };
  for (const Case c :
       {Case{80, 1, 1, 2}, Case{80, 79, 1, 80}, Case{80, 80, 1, std::nullopt},
        Case{80, 70, 11, std::nullopt}, Case{100, 80, 1, std::nullopt}, Case{100, 79, 1, 80},
        Case{100, 81, 19, 100}, Case{100, 81, 20, std::nullopt}}) {
    SCOPED_TRACE(std::to_string(c.cols) + " columns, from " + std::to_string(c.from) + " by " +
                 std::to_string(c.columns));
    ScreenShadow shown;
    shown.Resize(TerminalSize{.rows = 25, .cols = c.cols});
    shown.cursor = Position{7, c.from};
    shown.AdvanceCursor(c.columns);
    EXPECT_EQ(shown.cursor, c.to ? std::optional(Position{7, *c.to}) : std::nullopt);
  }
}

}  // namespace
}  // namespace terminal
