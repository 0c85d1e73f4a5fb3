/*
 * Shows the closing text on a cleared screen, sends a last control character to the printer if it
 * was chosen, and ends the program.
 */
#include "app/numino.hpp"
#include "app/program_wide.hpp"
#include "console/statements.hpp"

namespace app {

using namespace console;

void FarewellHandler() {
  SetColors(4, 0, 0);
  ClearScreen(0);
  // The menu confined printing to rows 12 to 25; the closing text needs the whole screen.
  SetPrintWindow(1, 25);
  PrintText("", kLineEnd);
  PrintText("", kLineEnd);
  PrintText("HOWEVER, THE AUTHOR ASKS THAT IF YOU WIN BIG MONEY WITH", kLineEnd);
  PrintText("THIS PROGRAM THAT YOU SHARE THE WEALTH.", kLineEnd);
  PrintText("", kLineEnd);
  PrintText("PLEASE SEND CHECK, MONEY ORDER, OR LAMBORGHINI, PREFERABLY RED, TO:", kLineEnd);
  PrintText("", kLineEnd);
  PrintText("", kLineEnd);
  MoveCursor(std::nullopt, 30);
  PrintText("RAYMOND J. HOLLOWAY", kLineEnd);
  MoveCursor(std::nullopt, 30);
  PrintText("1418 MAPLE RIDGE ROAD", kLineEnd);
  MoveCursor(std::nullopt, 30);
  PrintText("KALAMAZOO, MI 49008", kLineEnd);
  PrintText("", kLineEnd);
  PrintText("", kLineEnd);
  SetColors(7, 0, 0);
  // Character 12 is a form feed, which ejects the page holding the results.
  if (PrinterEnabled == 1) {
    PrinterText(CharacterText(12), kLineEnd);
    EndProgram();
  }
  EndProgram();
}

}  // namespace app
