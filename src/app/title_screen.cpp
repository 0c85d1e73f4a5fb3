/*
 * Paints the title, waits for a key and passes control to the menu, which never returns, so
 * neither does the title. The key itself is kept in TitleKey but does not affect what follows.
 */
#include <array>
#include <string_view>

#include "app/numino.hpp"
#include "app/program_wide.hpp"
#include "console/statements.hpp"

namespace app {

using namespace console;

namespace {

// NUMINO in block letters: cells five columns wide from columns 11, 21, ... 61.
constexpr std::array<std::string_view, 5> kBanner = {
    "          N   N     U   U     M   M     IIIII     N   N      OOO",
    "          NN  N     U   U     MM MM       I       NN  N     O   O",
    "          N N N     U   U     M M M       I       N N N     O   O",
    "          N  NN     U   U     M   M       I       N  NN     O   O",
    "          N   N      UUU      M   M     IIIII     N   N      OOO",
};

}  // namespace

void TitleScreen() {
  ResetKeyTraps();
  SetColors(2, 1, 4);
  ClearScreen();
  MoveCursor(5, 1);
  // BannerRow counts from 1 and the array from 0, so row 1 reads kBanner[0].
  for (BannerRow = 1; BannerRow <= 5; BannerRow = BannerRow + 1) {
    PrintText(kBanner[Index(BannerRow) - 1], kLineEnd);
  }
  MoveCursor(15, 16);
  SetColors(14, 1, 4);
  PrintText("THE EASY WAY TO PICK MICHIGAN LOTTERY NUMBERS", kLineEnd);
  MoveCursor(20, 26);
  SetColors(4, 1, 4);
  PrintText("PRESS ANY KEY TO CONTINUE", kLineEnd);
  // An empty text means no key yet, so the loop polls until one arrives.
  do {
    TitleKey = ReadKeyNoWait();
  } while (TitleKey.empty());
  MainMenu();
}

}  // namespace app
