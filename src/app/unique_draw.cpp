#include "app/numino.hpp"
#include "app/program_wide.hpp"
#include "console/statements.hpp"

namespace app {

using namespace console;

void LottoHandler() {
  PoolSize = 47;
  PickCount = 6;
  UniqueDraw();
  ResultHeading = "YOUR LOTTO 47 PICKS ARE: ";
  ShowResult();
}

void KenoHandler() {
  PoolSize = 80;
  PickCount = 10;
  UniqueDraw();
  ResultHeading = "YOUR KENO PICKS ARE: ";
  ShowResult();
}

// Distinct picks from 1 to PoolSize - 1 in draw order: a value that repeats an earlier
// slot is drawn again into the same slot.
void UniqueDraw() {
  PoolSize = PoolSize - 1;
  DrawSlotLimit = PickCount;
  for (DrawSlot = 1; DrawSlot <= DrawSlotLimit; DrawSlot = DrawSlot + 1) {
    do {
      RandomValue = NextRandom();
      // The product is formed in double precision: rounded to a single it would give
      // other numbers for some states of the generator.
      DrawValues[Index(DrawSlot)] =
          WholePart(static_cast<double>(RandomValue) * static_cast<double>(PoolSize)) + 1;
      RepeatFound = 0;
      CompareSlotLimit = DrawSlot - 1;
      for (CompareSlot = 1; CompareSlot <= CompareSlotLimit; CompareSlot = CompareSlot + 1) {
        if (DrawValues[Index(CompareSlot)] == DrawValues[Index(DrawSlot)]) {
          RepeatFound = 1;
          break;
        }
      }
    } while (RepeatFound == 1);
  }
  TextSlotLimit = PickCount;
  for (TextSlot = 1; TextSlot <= TextSlotLimit; TextSlot = TextSlot + 1) {
    PickTexts[Index(TextSlot)] = NumberText(DrawValues[Index(TextSlot)] + 100);
    PickTexts[Index(TextSlot)] = RightText(PickTexts[Index(TextSlot)], 2);
  }
}

}  // namespace app
