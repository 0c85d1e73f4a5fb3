/*
 * Draws the menu at the top of the screen, asks once whether results go to the printer too, and
 * then stays in a loop that keeps the six function keys tied to their handlers. The handlers print
 * below the menu and read the printer choice from PrinterEnabled.
 */
#include <array>
#include <string_view>

#include "app/numino.hpp"
#include "app/program_wide.hpp"
#include "console/statements.hpp"

namespace app {

using namespace console;

void MainMenu() {
  SetColors(14, 1, 1);
  ClearScreen();
  MoveCursor(3, 31);
  PrintText("NUMINO MAIN MENU", kLineEnd);
  MoveCursor(5, 22);
  PrintText("F1     PICK 6 LOTTO47 NUMBERS", kLineEnd);
  MoveCursor(6, 22);
  PrintText("F2     PICK 10 KENO NUMBERS", kLineEnd);
  MoveCursor(7, 22);
  PrintText("F3     PICK A DAILY 3 NUMBER", kLineEnd);
  MoveCursor(8, 22);
  PrintText("F4     PICK A DAILY 4 NUMBER", kLineEnd);
  MoveCursor(9, 22);
  PrintText("F5     PICK ALL OF THE ABOVE", kLineEnd);
  MoveCursor(10, 22);
  PrintText("F6     QUIT NUMINO", kLineEnd);
  // From here on clearing and printing stay in rows 12 to 25, so the menu above remains in view
  // while results scroll.
  SetPrintWindow(12, 25);
  SetColors(7, 0, 0);
  ClearScreen();
  PrintText("", kLineEnd);
  PrintText("", kLineEnd);
  PrinterAnswer = PromptedInput("WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]",
                                /*no_question_mark=*/true, /*stay_on_line=*/false);
  // Any other answer, an empty one included, means no printer.
  if (TextEquals(PrinterAnswer, "Y") || TextEquals(PrinterAnswer, "y")) {
    PrinterEnabled = 1;
  } else {
    PrinterEnabled = 0;
  }
  ClearScreen();
  PrintText("", kLineEnd);
  PrintText(" PLEASE MAKE A SELECTION FROM THE ABOVE MENU", kLineEnd);
  PrintText("", kLineEnd);
  PrintText("", kLineEnd);
  // The loop has no exit: the program ends through FarewellHandler on F6.
  for (;;) {
    SetKeyHandler(1, LottoHandler);
    SetKeyHandler(2, KenoHandler);
    SetKeyHandler(3, Daily3Handler);
    SetKeyHandler(4, Daily4Handler);
    SetKeyHandler(5, AllGamesHandler);
    SetKeyHandler(6, FarewellHandler);
    KeyTrapOn(1);
    KeyTrapOn(2);
    KeyTrapOn(3);
    KeyTrapOn(4);
    KeyTrapOn(5);
    KeyTrapOn(6);
  }
}

}  // namespace app
