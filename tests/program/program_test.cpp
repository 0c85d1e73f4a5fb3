// The whole program in-process: what the screen and the printer show for the keys a
// user types, at a fixed time of day.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>

#include "program_fixture.hpp"
#include "test_text.hpp"

namespace numino_test {
namespace {

// The text at row/col as it is on the screen.
std::string At(const pc::Frame& frame, int row, int col, std::size_t length) {
  return ProgramRun::RowOf(frame, row).substr(static_cast<std::size_t>(col - 1), length);
}

constexpr const char* kLottoNoon = "YOUR LOTTO 47 PICKS ARE: 26 24 05 19 03 13 ";
constexpr const char* kKenoAfterLotto = "YOUR KENO PICKS ARE: 18 01 31 79 13 19 78 55 70 67 ";

// The colours of the title's cells: the tagline yellow, the prompt red, all else green,
// on blue.
std::uint8_t TitleAttr(int row, int col) {
  if (row == 15 && col >= 16 && col < 16 + 45) return 0x1E;
  if (row == 20 && col >= 26 && col < 26 + 25) return 0x14;
  return 0x12;
}

// Each banner letter is drawn with its own capital in the cell of its column, five
// columns of letter and five of gap, and nothing right of the banner.
void ExpectBannerLetters(const pc::Frame& title) {
  const std::string letters = "NUMINO";
  for (int row = 5; row <= 9; ++row) {
    const std::string text = ProgramRun::RowOf(title, row);
    EXPECT_EQ(text.substr(0, 10), std::string(10, ' '));
    EXPECT_EQ(text.substr(70), std::string(10, ' '));
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t c = 0; c < 10; ++c) {
        const char ch = text[10 + 10 * i + c];
        const bool gap = c >= 5;
        EXPECT_TRUE(ch == ' ' || (!gap && ch == letters[i]))
            << "letter " << i << " column " << c << " row " << row;
      }
    }
  }
}

TEST(TitleScreen, TextPositionsAndColours) {
  ProgramRun run;
  run.waits = {};  // the input ends at the title's wait
  run.Run();
  ASSERT_FALSE(run.frames_at_waits.empty());
  const pc::Frame& title = run.frames_at_waits.front();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(title.at(row, col).attr, TitleAttr(row, col)) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(At(title, 15, 16, 45), "THE EASY WAY TO PICK MICHIGAN LOTTERY NUMBERS");
  EXPECT_EQ(At(title, 20, 26, 25), "PRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(title.border, 4);
  EXPECT_FALSE(title.cursor_visible);
  ExpectBannerLetters(title);
  // Input that ends at the title ends the program normally.
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0);
}

TEST(MainMenu, MenuPromptAndInstruction) {
  ProgramRun run;
  run.waits = ToMenu("N");
  run.Run();
  ASSERT_GE(run.frames_at_waits.size(), 3u);
  const pc::Frame& asking = run.frames_at_waits[1];
  const std::pair<int, std::string> texts[] = {
      {3, std::string(30, ' ') + "NUMINO MAIN MENU"},
      {5, std::string(21, ' ') + "F1     PICK 6 LOTTO47 NUMBERS"},
      {6, std::string(21, ' ') + "F2     PICK 10 KENO NUMBERS"},
      {7, std::string(21, ' ') + "F3     PICK A DAILY 3 NUMBER"},
      {8, std::string(21, ' ') + "F4     PICK A DAILY 4 NUMBER"},
      {9, std::string(21, ' ') + "F5     PICK ALL OF THE ABOVE"},
      {10, std::string(21, ' ') + "F6     QUIT NUMINO"},
      {14, "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]"},
  };
  for (const auto& [row, text] : texts) {
    EXPECT_EQ(Trimmed(ProgramRun::RowOf(asking, row)), text) << "row " << row;
  }
  EXPECT_EQ(ProgramRun::AttrOf(asking, 3, 31), 0x1E);
  EXPECT_EQ(ProgramRun::AttrOf(asking, 11, 1), 0x1E);
  EXPECT_EQ(ProgramRun::AttrOf(asking, 12, 1), 0x07);
  EXPECT_EQ(ProgramRun::AttrOf(asking, 25, 80), 0x07);
  EXPECT_EQ(asking.border, 0);
  EXPECT_TRUE(asking.cursor_visible);
  EXPECT_EQ(asking.cursor_row, 14);
  EXPECT_EQ(asking.cursor_col, 57);

  const pc::Frame& idle = run.frames_at_waits[2];
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(idle, 13)), " PLEASE MAKE A SELECTION FROM THE ABOVE MENU");
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(idle, 14)), "");
  EXPECT_EQ(idle.cursor_row, 16);
  EXPECT_EQ(idle.cursor_col, 1);
  EXPECT_FALSE(idle.cursor_visible);
  EXPECT_EQ(run.status, 0);
}

struct NoonCase {
  const char* name;
  std::vector<int> keys;
  std::vector<std::pair<int, std::string>> rows;
};

void PrintTo(const NoonCase& c, std::ostream* out) { *out << c.name; }

class NoonPicks : public ::testing::TestWithParam<NoonCase> {};

TEST_P(NoonPicks, ShowTheKnownPicks) {
  ProgramRun run;
  run.waits = ToMenu("N");
  for (const int key : GetParam().keys) run.waits.push_back({FunctionKey(key)});
  run.Run();
  for (const auto& [row, text] : GetParam().rows) {
    EXPECT_EQ(run.Row(row), text + std::string(80 - text.size(), ' ')) << "row " << row;
  }
  EXPECT_TRUE(run.printer.bytes.empty());
  EXPECT_EQ(run.printer.opens, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AtTwelveNoon, NoonPicks,
    ::testing::Values(
        NoonCase{"LottoThenKeno", {1, 2}, {{17, kLottoNoon}, {20, kKenoAfterLotto}}},
        NoonCase{"KenoFirst", {2}, {{17, "YOUR KENO PICKS ARE: 44 41 08 32 05 22 18 01 31 79 "}}},
        NoonCase{"Daily3First", {3}, {{17, "YOUR DAILY 3 PICK IS: 550 "}}},
        NoonCase{"Daily4First", {4}, {{17, "YOUR DAILY 4 PICK IS: 5505 "}}},
        NoonCase{"AllGames",
                 {5},
                 {{14, kLottoNoon},
                  {17, kKenoAfterLotto},
                  {20, "YOUR DAILY 3 PICK IS: 073 "},
                  {23, "YOUR DAILY 4 PICK IS: 9674 "},
                  {24, ""},
                  {25, ""}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UniqueDraw, RepeatIsDrawnAgainIntoTheSameSlot) {
  ProgramRun run;
  run.time = {12, 0, 6, 0};
  run.waits = ToMenu("N");
  run.waits.push_back({FunctionKey(1)});
  run.Run();
  EXPECT_EQ(Trimmed(run.Row(17)), "YOUR LOTTO 47 PICKS ARE: 26 23 08 36 07 30");
}

// The first pick of each game when the generator lands on a chosen state: the lowest
// and the highest pick, and states where the product of value and scale lies just
// below a whole number, so that rounding it to a single would give the next pick.
struct DrawAtState {
  const char* name;
  int key;
  std::uint32_t state;
  std::string first_pick;  // the heading and the first pick
};

TEST(Draws, FirstPickAtChosenGeneratorStates) {
  constexpr std::uint32_t kTop = (1u << 24) - 1;
  const DrawAtState cases[] = {
      {"Lotto lowest", 1, 0, "YOUR LOTTO 47 PICKS ARE: 01 "},
      {"Lotto highest", 1, kTop, "YOUR LOTTO 47 PICKS ARE: 46 "},
      {"Lotto 11.9999999", 1, 4376665, "YOUR LOTTO 47 PICKS ARE: 12 "},
      {"Lotto 41.9999982", 1, 15318327, "YOUR LOTTO 47 PICKS ARE: 42 "},
      {"Keno lowest", 2, 0, "YOUR KENO PICKS ARE: 01 "},
      {"Keno highest", 2, kTop, "YOUR KENO PICKS ARE: 79 "},
      {"Keno 10.9999998", 2, 2336068, "YOUR KENO PICKS ARE: 11 "},
      {"Keno 77.9999992", 2, 16564846, "YOUR KENO PICKS ARE: 78 "},
      {"Daily 3 lowest", 3, 0, "YOUR DAILY 3 PICK IS: 001 "},
      {"Daily 3 highest", 3, kTop, "YOUR DAILY 3 PICK IS: 998 "},
      {"Daily 3 42.9999988", 3, 722866, "YOUR DAILY 3 PICK IS: 043 "},
      {"Daily 4 lowest", 4, 0, "YOUR DAILY 4 PICK IS: 0001 "},
      {"Daily 4 highest", 4, kTop, "YOUR DAILY 4 PICK IS: 9998 "},
      {"Daily 4 34.9999986", 4, 58732, "YOUR DAILY 4 PICK IS: 0035 "},
  };
  for (const DrawAtState& c : cases) {
    ProgramRun run;
    run.first_draw_state = c.state;
    run.waits = ToMenu("N");
    run.waits.push_back({FunctionKey(c.key)});
    run.Run();
    EXPECT_EQ(run.Row(17).substr(0, c.first_pick.size()), c.first_pick) << c.name;
  }
}

TEST(ResultDisplay, ScrollsThreeRowsPerResultFromTheFourth) {
  ProgramRun run;
  run.waits = ToMenu("N");
  for (int i = 0; i < 5; ++i) run.waits.push_back({FunctionKey(3)});
  run.Run();
  ASSERT_GE(run.frames_at_waits.size(), 8u);
  // frames_at_waits[2] is the idle menu; [3 + k] shows k + 1 results.
  const pc::Frame& menu = run.frames_at_waits[2];
  const int rows_after[] = {17, 20, 23, 23, 23};
  for (std::size_t k = 0; k < 5; ++k) {
    const pc::Frame& frame = run.frames_at_waits[3 + k];
    const int row = rows_after[k];
    EXPECT_EQ(At(frame, row, 1, 22), "YOUR DAILY 3 PICK IS: ") << "result " << k + 1;
    EXPECT_EQ(Trimmed(ProgramRun::RowOf(frame, row + 1)), "");
    EXPECT_EQ(Trimmed(ProgramRun::RowOf(frame, row - 1)), "");
    for (int r = 1; r <= 11; ++r) {
      EXPECT_EQ(ProgramRun::RowOf(frame, r), ProgramRun::RowOf(menu, r)) << "menu row " << r;
    }
  }
  // After the fourth result the instruction has scrolled out of the window's top.
  const pc::Frame& fourth = run.frames_at_waits[6];
  EXPECT_EQ(At(fourth, 14, 1, 22), "YOUR DAILY 3 PICK IS: ");
  EXPECT_EQ(At(fourth, 17, 1, 22), "YOUR DAILY 3 PICK IS: ");
  EXPECT_EQ(At(fourth, 20, 1, 22), "YOUR DAILY 3 PICK IS: ");
  EXPECT_EQ(Trimmed(ProgramRun::RowOf(fourth, 12)), "");
}

TEST(Printing, ResultBlocksAndFormFeedReachThePrinter) {
  ProgramRun run;
  run.waits = ToMenu("y");
  run.waits.push_back({FunctionKey(3)});
  run.waits.push_back({FunctionKey(1)});
  run.waits.push_back({FunctionKey(6)});
  run.Run();
  // Daily 3 at noon, then a Lotto block that continues the random sequence, then the
  // form feed of the farewell.
  const std::regex expected(
      "\r\nYOUR DAILY 3 PICK IS: 550 \r\n\r\n"
      "\r\nYOUR LOTTO 47 PICKS ARE: ([0-4][0-9] ){6}\r\n\r\n"
      "\f\r\n");
  EXPECT_TRUE(std::regex_match(run.printer.bytes, expected)) << run.printer.bytes;
  EXPECT_EQ(run.printer.opens, 1);
  EXPECT_FALSE(run.printer.open);  // closed at the end
  EXPECT_EQ(run.status, 0);
}

TEST(Farewell, ReplacesTheWholeScreen) {
  for (const char* answer : {"N", "Y"}) {
    ProgramRun run;
    run.waits = ToMenu(answer);
    run.waits.push_back({FunctionKey(5)});
    run.waits.push_back({FunctionKey(6)});
    run.Run();
    const std::pair<int, std::string> rows[] = {
        {1, ""},
        {2, ""},
        {3, "HOWEVER, THE AUTHOR ASKS THAT IF YOU WIN BIG MONEY WITH"},
        {4, "THIS PROGRAM THAT YOU SHARE THE WEALTH."},
        {5, ""},
        {6, "PLEASE SEND CHECK, MONEY ORDER, OR LAMBORGHINI, PREFERABLY RED, TO:"},
        {7, ""},
        {8, ""},
        {12, ""},
        {13, ""},
        {25, ""},
    };
    for (const auto& [row, text] : rows) EXPECT_EQ(Trimmed(run.Row(row)), text) << row;
    for (int row = 9; row <= 11; ++row) {
      EXPECT_EQ(run.Row(row).substr(0, 29), std::string(29, ' '));
      EXPECT_NE(run.Row(row)[29], ' ') << "address line on row " << row;
    }
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(run.final_frame.at(row, col).attr, 0x04);
    }
    EXPECT_EQ(run.final_frame.cursor_row, 14);
    EXPECT_EQ(run.final_frame.cursor_col, 1);
    EXPECT_TRUE(run.final_frame.cursor_visible);
    EXPECT_EQ(run.final_frame.border, 0);
    EXPECT_EQ(run.status, 0);
    const bool printing = std::string(answer) == "Y";
    EXPECT_EQ(run.printer.bytes.size() >= 3 &&
                  run.printer.bytes.substr(run.printer.bytes.size() - 3) == "\f\r\n",
              printing);
  }
}

}  // namespace
}  // namespace numino_test
