// Terminals of 80 columns and fewer than 25 rows, as xterm (80x24) and a tmux pane in an
// 80x24 window (80x23) open: the program runs in a view of the terminal's height that
// follows the cursor, and whatever was on the screen at the end stays there. Each step is
// checked against the same keys typed into an 80x25 terminal at the same time of day, so
// the picks are the same and every cell of the view must be the 80x25 screen's.
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"
#include "test_text.hpp"

namespace e2e {
namespace {

// The text row a view of `rows` rows shows first, with the text cursor on `cursor_row`.
int ViewTop(int rows, int cursor_row) { return cursor_row <= rows ? 1 : cursor_row - rows + 1; }

// Every cell of the short terminal is the full one's from row `top` on.
bool SameCellsAsRowsFrom(const Terminal& small, const Terminal& full, int top) {
  for (int row = 1; row <= small.Rows(); ++row)
    for (int col = 1; col <= kScreenCols; ++col)
      if (small.Cell(row, col) != full.Cell(row + top - 1, col)) return false;
  return true;
}

// The short terminal shows the full one's rows from `top` on, and its cursor where the
// full one's is, moved with the view.
testing::AssertionResult ShowsViewFrom(Terminal& small, const Terminal& full, int top) {
  auto same = [&] {
    if (!SameCellsAsRowsFrom(small, full, top) || small.CursorVisible() != full.CursorVisible())
      return false;
    return !full.CursorVisible() || (small.CursorRow() == full.CursorRow() - top + 1 &&
                                     small.CursorCol() == full.CursorCol());
  };
  auto shown = WaitForFrame(small, same, "the 80x25 screen from row " + std::to_string(top));
  if (!shown) shown << "\nthe 80x25 screen:\n" << full.Dump();
  return shown;
}

void SendBoth(Terminal& small, Terminal& full, std::string_view keys) {
  small.Send(keys);
  full.Send(keys);
}

struct Height {
  const char* name;
  int rows;
};
void PrintTo(const Height& height, std::ostream* out) { *out << height.name; }

class ShortTerminal : public testing::TestWithParam<Height> {};

TEST_P(ShortTerminal, TheViewFollowsTheCursorAndTheEndScreenStays) {
  const int rows = GetParam().rows;
  Terminal full;
  Terminal t;
  StartNuminoAtNoon(full);
  StartNuminoAtNoon(t, {}, {.rows = rows});

  ASSERT_TRUE(AtTitle(full));
  ASSERT_TRUE(ShowsViewFrom(t, full, 1));

  SendBoth(t, full, "x");
  ASSERT_TRUE(AtPrinterQuestion(full));
  ASSERT_TRUE(AtPrinterQuestion(t));  // the question's row 14 is in the first rows
  ASSERT_TRUE(ShowsViewFrom(t, full, 1));
  SendBoth(t, full, "n");
  SendBoth(t, full, key::Enter);
  ASSERT_TRUE(AtIdleMenu(full));
  ASSERT_TRUE(ShowsViewFrom(t, full, 1));

  // Results go to rows 17, 20, 23, then the window scrolls; each leaves the text cursor
  // two rows below it, so the view comes down once the cursor passes the last row.
  for (int result = 1; result <= 6; ++result) {
    SCOPED_TRACE("result " + std::to_string(result));
    const int result_row = std::min(14 + 3 * result, 23);
    const std::string before = full.Row(result_row);
    SendBoth(t, full, key::F1);
    ASSERT_TRUE(WaitForFrame(
        full,
        [&] {
          return full.Row(result_row) != before && RowMatches(full, result_row, kLottoPattern) &&
                 !full.CursorVisible();
        },
        "the new result"));
    ASSERT_TRUE(ShowsViewFrom(t, full, ViewTop(rows, result_row + 2)));
  }
  EXPECT_TRUE(RowMatches(t, 23 - ViewTop(rows, 25) + 1, kLottoPattern)) << t.Dump();

  // Printer echo on, without a printer: the next result ends in the error report, and its
  // pause waits with the cursor after "Hit any key to return to system".
  SendBoth(t, full, key::Ctrl('p'));
  SendBoth(t, full, key::F1);
  ASSERT_TRUE(WaitForFrame(
      full, [&] { return full.Contains(kHitAnyKey) && full.CursorVisible(); }, "the pause"));
  ASSERT_EQ(full.CursorRow(), 25);
  ASSERT_TRUE(ShowsViewFrom(t, full, ViewTop(rows, 25)));
  EXPECT_TRUE(t.Row(rows).starts_with(kHitAnyKey)) << t.Dump();
  EXPECT_TRUE(t.Row(rows - 2).starts_with("Device unavailable in module NUMINO")) << t.Dump();

  EXPECT_EQ(AnswerThePause(full), ExitStatus::Code(0));
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0));
  // After the end: the report, the pause's line and the cursor below them, as on 80x25.
  ASSERT_TRUE(ShowsViewFrom(t, full, ViewTop(rows, full.CursorRow())));
  EXPECT_TRUE(t.Row(rows - 1).starts_with(kHitAnyKey)) << t.Dump();
  EXPECT_TRUE(t.Row(rows - 3).starts_with("Device unavailable in module NUMINO")) << t.Dump();
  EXPECT_TRUE(t.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(DefaultSizes, ShortTerminal,
                         testing::Values(Height{"Xterm80x24", 24}, Height{"TmuxPane80x23", 23}),
                         CaseName());

// The farewell fits the smallest view, the break's rows any view; where the notice stands
// in for the screen (below 12 rows or 80 columns) the end screen is written out as lines.
// Each case gets to its last step on 80x25, then the terminal shrinks.
struct EndCase {
  const char* name;
  bool at_question;  // else at the idle menu
  int rows;
  int cols;
  std::string keys;                    // the last step
  bool pauses;                         // the end waits for a key
  std::vector<std::string> last_rows;  // trimmed, the last one the cursor's
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndScreen : public testing::TestWithParam<EndCase> {};

TEST_P(EndScreen, StaysVisibleAfterTheEnd) {
  const EndCase& c = GetParam();
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(c.at_question ? ReachPrinterQuestion(t) : ReachIdleMenu(t));
  const std::size_t before = t.RawOutput().size();
  t.Resize(c.rows, c.cols);
  ASSERT_TRUE(
      t.WaitFor([&] { return t.RawOutput().find("\033[?2026l", before) != std::string::npos; },
                "a frame drawn for the new size"));
  t.Send(c.keys);
  // Where the notice stands, the pause cannot be seen: its key is typed until the end.
  const std::optional<ExitStatus> status = c.pauses ? AnswerThePause(t) : t.WaitForExit();
  ASSERT_EQ(status, ExitStatus::Code(0)) << t.Dump();
  const int first = t.CursorRow() - static_cast<int>(c.last_rows.size()) + 1;
  ASSERT_GE(first, 1) << t.Dump();
  for (int row = first; row <= t.CursorRow(); ++row)
    EXPECT_EQ(Trimmed(t.Row(row)), c.last_rows[static_cast<std::size_t>(row - first)])
        << "row " << row << "\n"
        << t.Dump();
  EXPECT_EQ(t.CursorCol(), 1);
  EXPECT_TRUE(t.CursorVisible());
}

const std::string kQuestionBroken = std::string(kPrinterQuestion) + "ab*Break*";
const std::string kIndent(29, ' ');

INSTANTIATE_TEST_SUITE_P(
    AnySize, EndScreen,
    testing::Values(
        EndCase{"FarewellIn80x12",
                false,
                12,
                80,
                std::string(key::F6),
                false,
                {"HOWEVER, THE AUTHOR ASKS THAT IF YOU WIN BIG MONEY WITH",
                 "THIS PROGRAM THAT YOU SHARE THE WEALTH.", "",
                 "PLEASE SEND CHECK, MONEY ORDER, OR LAMBORGHINI, PREFERABLY RED, TO:", "", "",
                 kIndent + "RAYMOND J. HOLLOWAY", kIndent + "1418 MAPLE RIDGE ROAD",
                 kIndent + "KALAMAZOO, MI 49008", "", "", ""}},
        EndCase{"FarewellWhereTheNoticeStood",
                false,
                10,
                80,
                std::string(key::F6),
                false,
                {"", "PLEASE SEND CHECK, MONEY ORDER, OR LAMBORGHINI, PREFERABLY RED, TO:", "", "",
                 kIndent + "RAYMOND J. HOLLOWAY", kIndent + "1418 MAPLE RIDGE ROAD",
                 kIndent + "KALAMAZOO, MI 49008", "", "", ""}},
        EndCase{"BreakIn80x12",
                true,
                12,
                80,
                "ab" + key::Ctrl('c'),
                true,
                {kQuestionBroken, kHitAnyKey, ""}},
        EndCase{"BreakWhereTheNoticeStood",
                true,
                20,
                60,
                "ab" + key::Ctrl('c'),
                true,
                {kQuestionBroken.substr(0, 60), kQuestionBroken.substr(60), kHitAnyKey, ""}}),
    CaseName());

}  // namespace
}  // namespace e2e
