// The built program in a pseudo-terminal: what a user sees on each screen, with the
// colours the terminal shows, for the keys a terminal sends.
#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

// Palette indexes as the terminal reports them (PC colours with bits 0 and 2 swapped).
constexpr int kBlack = 0;
constexpr int kRed = 1;
constexpr int kGreen = 2;
constexpr int kBlue = 4;
constexpr int kWhite = 7;
// Swapping bits 0 and 2 turns the PC's yellow, 14 (binary 1110), into 11 (binary 1011); green, 2,
// has neither bit and stays 2.
constexpr int kYellow = 11;

constexpr const char* kTagline = "THE EASY WAY TO PICK MICHIGAN LOTTERY NUMBERS";

// What a key draws depends on what was drawn before it: Daily 3 gives 550 as the first draw but
// 073 after Lotto and Keno. These lines therefore hold only for the key order of the cases that
// use them.
constexpr const char* kKenoAfterLotto = "YOUR KENO PICKS ARE: 18 01 31 79 13 19 78 55 70 67 ";
constexpr const char* kDaily3Noon = "YOUR DAILY 3 PICK IS: 550 ";
constexpr const char* kDaily4Noon = "YOUR DAILY 4 PICK IS: 5505 ";
constexpr const char* kDaily3InAll = "YOUR DAILY 3 PICK IS: 073 ";
constexpr const char* kDaily4InAll = "YOUR DAILY 4 PICK IS: 9674 ";

// A text and the 1-based screen position of its first character.
struct Placed {
  int row;
  int col;
  const char* text;
};

const std::vector<Placed> kMenuTexts = {
    {3, 31, kMainMenuHeading},
    {5, 22, "F1     PICK 6 LOTTO47 NUMBERS"},
    {6, 22, "F2     PICK 10 KENO NUMBERS"},
    {7, 22, "F3     PICK A DAILY 3 NUMBER"},
    {8, 22, "F4     PICK A DAILY 4 NUMBER"},
    {9, 22, "F5     PICK ALL OF THE ABOVE"},
    {10, 22, "F6     QUIT NUMINO"},
};

// The address on rows 9 to 11 is left out here; the farewell test checks just where it stands.
const std::vector<Placed> kFarewellLines = {
    {3, 1, kFarewellFirstLine},
    {4, 1, "THIS PROGRAM THAT YOU SHARE THE WEALTH."},
    {6, 1, "PLEASE SEND CHECK, MONEY ORDER, OR LAMBORGHINI, PREFERABLY RED, TO:"},
};

// Every cell of rows first_row to last_row on `bg`, and every character in `fg` when given.
testing::AssertionResult Painted(const Terminal& t, int first_row, int last_row, int bg,
                                 std::optional<int> fg = std::nullopt) {
  // Stops at the first cell that differs, so a wholly wrong screen gives one message and not
  // hundreds.
  for (int row = first_row; row <= last_row; ++row)
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = t.Cell(row, col);
      // A blank shows no foreground, so its colour is not compared; its background is.
      if (cell.bg != bg || (fg && cell.ch != U' ' && cell.fg != *fg))
        return testing::AssertionFailure() << "row " << row << " column " << col << ": " << cell;
    }
  return testing::AssertionSuccess();
}

using Screen = std::vector<std::vector<Cell>>;

// The index of a 1-based row or column.
std::size_t Index(int one_based) { return static_cast<std::size_t>(one_based - 1); }

// The cells of the top-left 80x25.
Screen Snapshot(const Terminal& t) {
  // The rows start empty and are filled by push_back in column order, which is what puts column 1
  // at index 0 and column 80 at index 79.
  Screen screen(25);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) screen[Index(row)].push_back(t.Cell(row, col));
  return screen;
}

// With rows = 11 the comparison covers just the menu's part of the screen and leaves the window
// below it free to change. Both screens must have at least that many rows of 80 cells.
testing::AssertionResult SameCells(const Screen& expected, const Screen& actual, int rows = 25) {
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= 80; ++col)
      if (expected[Index(row)][Index(col)] != actual[Index(row)][Index(col)])
        return testing::AssertionFailure()
               << "row " << row << " column " << col << ": expected "
               << expected[Index(row)][Index(col)] << ", shown " << actual[Index(row)][Index(col)];
  return testing::AssertionSuccess();
}

// The title as an 80x25 terminal shows it, for comparing other sizes against.
Screen ReferenceTitle() {
  // A terminal of its own, gone on return, so the caller's terminal is not touched. ASSERT_TRUE
  // cannot be used in a function that returns a value; when the title does not appear, the failure
  // is recorded and whatever is shown is still returned.
  Terminal t;
  StartNumino(t);
  EXPECT_TRUE(AtTitle(t));
  return Snapshot(t);
}

// ---------------------------------------------------------------- title

// NUMINO in block letters: each letter in a five-column cell from columns 11, 21 ... 61,
// drawn only with its own capital over four or five columns, nothing else on the row.
void ExpectBannerLetters(const Terminal& t) {
  const std::string letters = "NUMINO";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // The letters start ten columns apart: i = 0 gives column 11, i = 5 gives column 61.
    const int first = 11 + 10 * static_cast<int>(i);
    // One flag per column of the letter's cell, set when any of the five rows has ink there. The
    // count below is thus the letter's width, not its number of characters.
    std::vector<bool> used(5, false);
    for (int row = 5; row <= 9; ++row)
      for (int col = first; col < first + 5; ++col) {
        const char32_t ch = t.Cell(row, col).ch;
        EXPECT_TRUE(ch == U' ' || ch == static_cast<char32_t>(letters[i]))
            << "row " << row << " column " << col << "\n"
            << t.Dump();
        if (ch != U' ') used[static_cast<std::size_t>(col - first)] = true;
      }
    const auto columns = std::count(used.begin(), used.end(), true);
    EXPECT_TRUE(columns == 4 || columns == 5) << letters[i] << " uses " << columns << " columns";
  }
  for (int row = 5; row <= 9; ++row)
    for (int col = 1; col <= 80; ++col) {
      // Column 15 gives 4 and belongs to the first letter, column 16 gives 5 and is a gap. The
      // lower bound is needed because C++ remainders keep the sign: column 5 would give -6, which
      // is also less than 5. The upper bound keeps out a seventh cell from column 71.
      const bool in_letter_cell = col >= 11 && col <= 65 && (col - 11) % 10 < 5;
      if (!in_letter_cell) {
        EXPECT_EQ(t.Cell(row, col).ch, U' ') << "row " << row << " column " << col;
      }
    }
}

TEST(TitleScreen, BannerTaglineAndPromptInTheirPlacesAndColours) {
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(AtTitle(t));

  EXPECT_EQ(t.Row(15), RowOf(kTagline, 16));
  EXPECT_EQ(t.Row(20), RowOf(kPressAnyKey, 26));
  // The rows left over by the banner (5 to 9), the tagline (15) and the prompt (20).
  for (int row : {1, 2, 3, 4, 10, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24, 25})
    EXPECT_EQ(t.Row(row), kBlankRow) << "row " << row;
  EXPECT_FALSE(t.CursorVisible());

  ExpectBannerLetters(t);

  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const Cell cell = t.Cell(row, col);
      // The background is checked before blanks are skipped, so the empty parts must be blue as
      // well. ASSERT ends the test at the first wrong cell of the 2000.
      ASSERT_EQ(cell.bg, kBlue) << "row " << row << " column " << col;
      if (cell.ch == U' ') continue;
      // Green is left for the banner: the rows outside it, 15 and 20 have already been compared
      // with blank ones.
      const int fg = row == 15 ? kYellow : row == 20 ? kRed : kGreen;
      ASSERT_EQ(cell.fg, fg) << "row " << row << " column " << col << ": " << cell;
      ASSERT_FALSE(cell.blink || cell.reverse || cell.underline) << cell;
    }
}

// The parameterised tests are registered as Keys/TitleWait, so the plain TEST further down can use
// the suite name TitleWait without clashing with this fixture.
class TitleWait : public testing::TestWithParam<NamedKeys> {};

// The key only ends the wait: it chooses nothing and leaves nothing in the answer.
TEST_P(TitleWait, AnyKeyShowsTheMenuAndIsConsumed) {
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(AtTitle(t));
  t.Send(GetParam().bytes);
  ASSERT_TRUE(AtPrinterQuestion(t));
  EXPECT_EQ(t.Row(3), RowOf(kMainMenuHeading, 31));
  // The whole row is compared, so a key that leaked into the answer would show here after the
  // question.
  EXPECT_EQ(t.Row(14), RowOf(kPrinterQuestion));
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(t.Row(row), kBlankRow) << "row " << row;
}

// A function key arrives as several bytes beginning with Esc. F1 checks that the whole sequence is
// taken as one key, and that it does not pick Lotto as it would at the menu; Esc checks that the
// lone first byte counts as a key too.
INSTANTIATE_TEST_SUITE_P(Keys, TitleWait,
                         testing::Values(NamedKeys{"Letter", "q"},
                                         NamedKeys{"Esc", std::string(key::Esc)},
                                         NamedKeys{"F1", std::string(key::F1)}),
                         CaseName());

// The x ends the title's wait and the y goes on to the question, so input typed early must survive
// the switch of terminal modes.
TEST(TitleWait, KeysTypedBeforeTheStartEndItAtOnceAndTheSecondStartsTheAnswer) {
  Terminal t;
  StartNumino(t);
  t.Send("xy");  // before the program has set up its terminal
  // The blank after y shows that nothing else was typed, and the cursor position that the answer
  // is still open for editing.
  ASSERT_TRUE(WaitForFrame(
      t, [&] { return t.RowFrom(14, kAnswerCol).starts_with("y ") && t.CursorCol() == 58; },
      "the menu with y typed as the answer"));
  EXPECT_EQ(t.Row(14), RowOf(std::string(kPrinterQuestion) + "y"));
}

// ---------------------------------------------------------------- redirected input

TEST(RedirectedInput, EmptyInputEndsAtTheTitleWithNothingFurther) {
  Terminal t;
  // An empty string still redirects the input, to one that ends at once; without the option the
  // keys would come from the terminal.
  StartNumino(t, {}, {.stdin_bytes = ""});
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_FALSE(t.Contains(kMainMenuHeading)) << t.Dump();
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

TEST(RedirectedInput, KeysFromAPipeDrawALottoResultAndSayFarewell) {
  Terminal t;
  // The space ends the title, "n" and Enter answer the printer question, F1 draws. The pipe stays
  // open so that the input does not end there and the result can be seen before F6 is sent.
  StartNuminoAtNoon(
      t, {}, {.stdin_bytes = std::string(" n\r") + std::string(key::F1), .keep_stdin_open = true});
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.WriteStdin(key::F6);
  t.CloseStdin();
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  EXPECT_EQ(t.Row(3), RowOf(kFarewellLines[0].text));
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

// ---------------------------------------------------------------- menu and printer question

TEST(MainMenu, MenuAndPrinterQuestionInTheirPlacesAndColours) {
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(ReachPrinterQuestion(t));

  for (const Placed& text : kMenuTexts) EXPECT_EQ(t.Row(text.row), RowOf(text.text, text.col));
  for (int row : {1, 2, 4, 11, 12, 13}) EXPECT_EQ(t.Row(row), kBlankRow) << "row " << row;
  EXPECT_EQ(t.Row(14), RowOf(kPrinterQuestion));
  // The blue menu area ends at row 11; row 12 begins the black window where the question and the
  // results appear.
  ASSERT_TRUE(Painted(t, 1, 11, kBlue, kYellow));
  ASSERT_TRUE(Painted(t, 12, 25, kBlack, kWhite));

  t.Send("n");
  ASSERT_TRUE(WaitForTextInFrame(t, 14, kAnswerCol, "n "));
  EXPECT_EQ(t.Cell(14, kAnswerCol), (Cell{.ch = U'n', .fg = kWhite, .bg = kBlack}));
  EXPECT_EQ(t.CursorCol(), kAnswerCol + 1);

  t.Send(key::Enter);
  ASSERT_TRUE(AtIdleMenu(t));
  for (const Placed& text : kMenuTexts) EXPECT_EQ(t.Row(text.row), RowOf(text.text, text.col));
  // Row 13 holds the instruction at this point. The question on row 14 must be gone, since that
  // row has to be blank again.
  for (int row = 12; row <= 25; ++row) {
    if (row != 13) {
      EXPECT_EQ(t.Row(row), kBlankRow) << "row " << row;
    }
  }
  // No foreground is given, so this checks the background alone; the instruction's colour is
  // sampled at one letter below.
  ASSERT_TRUE(Painted(t, 12, 25, kBlack));
  EXPECT_EQ(t.Cell(13, 2), (Cell{.ch = U'P', .fg = kWhite, .bg = kBlack}));
}

TEST(MainMenu, AnAnswerOfTheWrongFormIsRefusedAndAskedAgain) {
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(ReachPrinterQuestion(t));
  t.Send("Y,N");
  t.Send(key::Enter);
  // The refusal goes below the answer: row 15 is blank, row 16 has the message, and the question
  // is repeated on row 17, three rows below the first.
  ASSERT_TRUE(AtPrinterQuestion(t, 17));
  EXPECT_EQ(t.Row(14), RowOf(std::string(kPrinterQuestion) + "Y,N"));
  EXPECT_EQ(t.Row(15), kBlankRow);
  EXPECT_EQ(t.Row(16), RowOf("Redo from start"));
  EXPECT_EQ(t.Row(17), RowOf(kPrinterQuestion));

  // The repeated question must still work: a proper answer leads on from it.
  ASSERT_TRUE(AnswerPrinterQuestion(t, "n"));
}

TEST(MainMenu, CtrlCAtTheQuestionBreaksOffAndWaitsForAKey) {
  Terminal t;
  StartNumino(t);
  ASSERT_TRUE(ReachPrinterQuestion(t));
  t.Send("ab");
  t.Send(key::Ctrl('c'));
  ASSERT_TRUE(WaitForTextInFrame(t, 15, 1, kHitAnyKey));
  EXPECT_EQ(t.Row(14), RowOf(std::string(kPrinterQuestion) + "ab*Break*"));
  EXPECT_EQ(t.Row(15), RowOf(kHitAnyKey));
  // Checked before the key is sent, because afterwards an exit would not show whether the program
  // had waited.
  EXPECT_TRUE(t.Running()) << "ended before a key was pressed";

  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
  // The screen is read again after the exit: the broken-off answer must stay in view.
  EXPECT_EQ(t.Row(14), RowOf(std::string(kPrinterQuestion) + "ab*Break*"));
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

// ---------------------------------------------------------------- results at noon

struct PicksCase {
  const char* name;
  std::vector<std::string_view> keys;
  std::vector<Placed> window;  // the non-blank rows of rows 12 to 25, the last one drawn last
};

void PrintTo(const PicksCase& c, std::ostream* out) { *out << c.name; }

class NoonPicks : public testing::TestWithParam<PicksCase> {};

TEST_P(NoonPicks, ResultsStandInTheWindowUnderAnUnchangedMenu) {
  Terminal t;
  StartNuminoAtNoon(t);
  ASSERT_TRUE(ReachIdleMenu(t));
  // Taken before any key is sent, as the reference for the menu rows.
  const Screen before = Snapshot(t);
  // The keys go out back to back, without waiting for the first result, so the program must take
  // them in order.
  for (std::string_view keys : GetParam().keys) t.Send(keys);

  // The line drawn last marks the end of all the drawing. Waiting for an earlier one could compare
  // the window while results are still missing.
  const Placed& last = GetParam().window.back();
  ASSERT_TRUE(WaitForTextInFrame(t, last.row, 1, last.text));
  std::vector<std::string> expected(25, kBlankRow);
  // Only row and text are used here, so the lines of a window must begin in column 1.
  for (const Placed& line : GetParam().window) expected[Index(line.row)] = RowOf(line.text);
  for (int row = 12; row <= 25; ++row) EXPECT_EQ(t.Row(row), expected[Index(row)]) << "row " << row;
  EXPECT_TRUE(SameCells(before, Snapshot(t), 11)) << "the menu rows changed";
  ASSERT_TRUE(Painted(t, 12, 25, kBlack, kWhite));
  EXPECT_FALSE(t.CursorVisible());
}

// The first result stands on row 17 and the next ones three rows lower each: 17, 20, 23. A fourth
// would need row 26, so everything moves up three rows, and the instruction goes from row 13 to
// 10, above the window's top at row 12.
INSTANTIATE_TEST_SUITE_P(
    Keys, NoonPicks,
    testing::Values(
        PicksCase{"LottoThenKeno",
                  {key::F1, key::F2},
                  {{13, 1, kInstruction}, {17, 1, kLottoNoon}, {20, 1, kKenoAfterLotto}}},
        PicksCase{"Daily3", {key::F3}, {{13, 1, kInstruction}, {17, 1, kDaily3Noon}}},
        PicksCase{"Daily4", {key::F4}, {{13, 1, kInstruction}, {17, 1, kDaily4Noon}}},
        // The fourth block scrolls the window: the newest on row 23, each earlier one three
        // rows higher, the instruction gone.
        PicksCase{"AllFour",
                  {key::F5},
                  {{14, 1, kLottoNoon},
                   {17, 1, kKenoAfterLotto},
                   {20, 1, kDaily3InAll},
                   {23, 1, kDaily4InAll}}}),
    CaseName());

// One more scroll of three rows takes Lotto from row 14 to 11, out of the window, while the other
// three results move up to rows 14, 17 and 20.
TEST(NoonPicks, AFifthResultScrollsTheOldestOutOfTheWindow) {
  Terminal t;
  StartNuminoAtNoon(t);
  ASSERT_TRUE(ReachIdleMenu(t));
  const Screen before = Snapshot(t);
  t.Send(key::F5);
  // This wait must come before F3 is sent. F5 draws a Daily 3 line too, which may pass through row
  // 23 before Daily 4 pushes it up, and the next wait would take it for the new result.
  ASSERT_TRUE(WaitForTextInFrame(t, 23, 1, kDaily4InAll));
  t.Send(key::F3);
  ASSERT_TRUE(WaitForTextInFrame(t, 23, 1, "YOUR DAILY 3 PICK IS: "));

  // The digits are left open, but the rest of the row is not: 22 characters of text, 3 digits and
  // 55 blanks make the full 80 columns.
  EXPECT_TRUE(std::regex_match(t.Row(23), std::regex("YOUR DAILY 3 PICK IS: \\d{3} {55}")))
      << t.Row(23);
  const std::vector<Placed> kept = {
      {14, 1, kKenoAfterLotto}, {17, 1, kDaily3InAll}, {20, 1, kDaily4InAll}};
  for (const Placed& line : kept)
    EXPECT_EQ(t.Row(line.row), RowOf(line.text)) << "row " << line.row;
  for (int row : {12, 13, 15, 16, 18, 19, 21, 22, 24, 25})
    EXPECT_EQ(t.Row(row), kBlankRow) << "row " << row;
  // Searches the whole screen, so a Lotto line pushed into the menu rows would be found as well.
  EXPECT_FALSE(t.Contains("LOTTO 47 PICKS")) << t.Dump();
  EXPECT_TRUE(SameCells(before, Snapshot(t), 11)) << "the menu rows changed";
  ASSERT_TRUE(Painted(t, 12, 25, kBlack));
}

// ---------------------------------------------------------------- farewell

TEST(Farewell, ReplacesTheWholeScreenAndStaysAfterTheEnd) {
  Terminal t;
  StartNuminoAtNoon(t);
  ASSERT_TRUE(ReachIdleMenu(t));
  // Puts a result in the window first, so that the farewell has something to replace there.
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon));
  t.Send(key::F6);
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();

  std::vector<std::string> expected(25, kBlankRow);
  for (const Placed& line : kFarewellLines) expected[Index(line.row)] = RowOf(line.text, line.col);
  for (int row = 1; row <= 25; ++row) {
    if (row >= 9 && row <= 11) continue;  // the address
    EXPECT_EQ(t.Row(row), expected[Index(row)]) << "row " << row;
  }
  for (int row = 9; row <= 11; ++row) {
    // Columns 1 to 29 must be blank and column 30 must not be, which fixes the address's left edge
    // without repeating its text.
    EXPECT_EQ(t.Row(row).substr(0, 29), std::string(29, ' ')) << "row " << row;
    EXPECT_NE(t.Cell(row, 30).ch, U' ') << "row " << row << " does not start at column 30";
  }
  ASSERT_TRUE(Painted(t, 1, 25, kBlack, kRed));
  // The address ends on row 11 and three line ends follow it, which brings the cursor to row 14.
  EXPECT_EQ(t.CursorRow(), 14);
  EXPECT_EQ(t.CursorCol(), 1);
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
}

// ---------------------------------------------------------------- the terminal

TEST(TerminalModes, SigtermAtTheTitleGivesTheTerminalBack) {
  Terminal t;
  StartNumino(t);
  // The signal must come after the title is up; sent earlier, it could end the program before it
  // had changed the terminal, and the test would prove nothing.
  ASSERT_TRUE(AtTitle(t));
  t.Signal(SIGTERM);
  // Any way of ending is accepted, by exit code or by signal; what matters is the state of the
  // terminal afterwards.
  ASSERT_NE(t.WaitForExit(), std::nullopt) << "still running after SIGTERM";
  EXPECT_TRUE(SameTermios(t.TermiosAtStart(), t.Termios()));
  EXPECT_TRUE(t.CursorVisible());
}

TEST(TerminalSize, ALargerTerminalShowsTheScreenTopLeftInItsBorderColour) {
  const Screen reference = ReferenceTitle();
  Terminal t;
  StartNumino(t, {}, {.rows = 30, .cols = 100});
  // Waits for the bottom right corner as well as the prompt, because the text can be in place
  // while the border is still unpainted.
  ASSERT_TRUE(WaitForFrame(
      t, [&] { return t.RowFrom(20, 26).starts_with(kPressAnyKey) && t.Cell(30, 100).bg == kRed; },
      "the title and its border"));
  EXPECT_TRUE(SameCells(reference, Snapshot(t)));
  // The title's border is red, right of the text and below it.
  for (int row = 1; row <= 30; ++row)
    for (int col = row <= 25 ? 81 : 1; col <= 100; ++col) {
      // Columns 81 to 100 of the first 25 rows and the whole of rows 26 to 30: 500 cells beside
      // the title and 500 below it.
      const Cell cell = t.Cell(row, col);
      ASSERT_EQ(cell.ch, U' ') << "row " << row << " column " << col;
      ASSERT_EQ(cell.bg, kRed) << "row " << row << " column " << col;
    }
}

TEST(TerminalSize, ASmallerTerminalShowsANoticeUntilItIsLargeEnough) {
  const Screen reference = ReferenceTitle();
  Terminal t;
  // Only the width falls short here: 20 rows are more than the 12 asked for, but 70 columns are
  // fewer than 80. The notice gives columns first, the options rows first.
  StartNumino(t, {}, {.rows = 20, .cols = 70});
  ASSERT_TRUE(WaitForFrame(
      t,
      [&] {
        for (int row = 1; row <= t.Rows(); ++row)
          if (t.Row(row).find("at least 80 x 12 (now 70 x 20)") != std::string::npos) return true;
        return false;
      },
      "a notice that asks for 80 x 12"));
  // Only the notice shows, and it says that the title waits for a key.
  int notice_row = 0;
  // Looks the row up again, since the wait above tells that the notice is there but not where.
  for (int row = 1; row <= t.Rows(); ++row)
    if (t.Row(row).find("at least 80 x 12 (now 70 x 20)") != std::string::npos) notice_row = row;
  // The second line has a wait of its own, as it may arrive after the first.
  ASSERT_TRUE(t.WaitFor(
      [&] {
        return t.Row(notice_row + 1).find(std::string("A key is awaited at: ") + kPressAnyKey) !=
               std::string::npos;
      },
      "the title's wait in the notice"));
  for (int row = 1; row <= t.Rows(); ++row) {
    if (row != notice_row && row != notice_row + 1) {
      EXPECT_EQ(t.Row(row), std::string(70, ' ')) << row;
    }
  }

  // Rows come first. No key is sent: the new size alone must bring the title back, still waiting.
  t.Resize(25, 80);
  ASSERT_TRUE(AtTitle(t));
  // Compares every cell, so a remnant of the notice would show up.
  EXPECT_TRUE(SameCells(reference, Snapshot(t)));
}

TEST(NoColour, NoColoursOnTheTitleOrTheMenu) {
  Terminal t;
  StartNumino(t, {{"NO_COLOR", "1"}});
  // Reads the terminal at the time of the call, so the same check serves both screens. Blanks are
  // included, since a coloured background would show on them.
  auto all_default = [&](const char* screen) {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const Cell cell = t.Cell(row, col);
        if (cell.fg != kDefaultColour || cell.bg != kDefaultColour)
          return testing::AssertionFailure()
                 << screen << ", row " << row << " column " << col << ": " << cell;
      }
    return testing::AssertionSuccess();
  };
  ASSERT_TRUE(AtTitle(t));
  EXPECT_TRUE(all_default("title"));
  t.Send("x");
  ASSERT_TRUE(AtPrinterQuestion(t));
  EXPECT_TRUE(all_default("menu"));
}

}  // namespace
}  // namespace e2e
