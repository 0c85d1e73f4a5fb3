/*
 * Draws the daily 3 and daily 4 picks as one number each, turned into digits with leading zeros
 * kept, and hands them to ShowResult through the program-wide variables.
 */
#include "app/numino.hpp"
#include "app/program_wide.hpp"
#include "console/statements.hpp"

namespace app {

using namespace console;

// The scale is 998 (not 1000) and one is added, so a pick is never 000 or 999.
void Daily3Handler() {
  PickCount = 1;
  RandomValue = NextRandom();
  DrawValues[1] = WholePart(static_cast<double>(RandomValue) * 998.0) + 1;
  // Adding 1000 keeps the leading zeros: a draw of 7 becomes 1007, whose last three characters are
  // 007.
  PickTexts[1] = NumberText(1000 + DrawValues[1]);
  PickTexts[1] = RightText(PickTexts[1], 3);
  ResultHeading = "YOUR DAILY 3 PICK IS: ";
  ShowResult();
}

void Daily4Handler() {
  PickCount = 1;
  RandomValue = NextRandom();
  DrawValues[1] = WholePart(static_cast<double>(RandomValue) * 9998.0) + 1;
  PickTexts[1] = NumberText(10000 + DrawValues[1]);
  PickTexts[1] = RightText(PickTexts[1], 4);
  ResultHeading = "YOUR DAILY 4 PICK IS: ";
  ShowResult();
}

// Each handler overwrites the shared pick variables, but shows its own result before the next one
// starts.
void AllGamesHandler() {
  LottoHandler();
  KenoHandler();
  Daily3Handler();
  Daily4Handler();
}

}  // namespace app
