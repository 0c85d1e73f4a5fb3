#include "app/numino.hpp"
#include "app/program_wide.hpp"
#include "console/statements.hpp"

namespace app {

using namespace console;

// One result block: a line end, the heading, each pick followed by one space, two line
// ends; the whole block on the screen first, then on the printer when chosen.
void ShowResult() {
  PrintText("", kLineEnd);
  PrintText(ResultHeading, kNoLineEnd);
  ShowPickLimit = PickCount;
  for (ShowPick = 1; ShowPick <= ShowPickLimit; ShowPick = ShowPick + 1) {
    PrintText(PickTexts[Index(ShowPick)] + " ", kNoLineEnd);
  }
  PrintText("", kLineEnd);
  PrintText("", kLineEnd);
  if (PrinterEnabled == 1) {
    PrinterText("", kLineEnd);
    PrinterText(ResultHeading, kNoLineEnd);
    ShowPickLimit = PickCount;
    for (ShowPick = 1; ShowPick <= ShowPickLimit; ShowPick = ShowPick + 1) {
      PrinterText(PickTexts[Index(ShowPick)] + " ", kNoLineEnd);
    }
    PrinterText("", kLineEnd);
    PrinterText("", kLineEnd);
  }
}

}  // namespace app
