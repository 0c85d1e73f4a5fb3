/*
 * Puts the program-wide variables back to zero or empty text; a variable added to the header needs
 * its reset here too.
 */
#include "app/program_wide.hpp"

namespace app {

void ResetProgramWide() {
  PrinterEnabled = 0;
  PrinterAnswer.clear();
  TitleKey.clear();
  PoolSize = PickCount = 0;
  DrawValues.fill(0);
  PickTexts.fill(std::string());
  ResultHeading.clear();
  RandomValue = BannerRow = DrawSlot = DrawSlotLimit = CompareSlot = CompareSlotLimit = 0;
  RepeatFound = TextSlot = TextSlotLimit = ShowPick = ShowPickLimit = MenuLine = 0;
}

}  // namespace app
