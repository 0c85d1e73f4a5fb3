#pragma once
// The routines of the program: the title, the menu with its key dispatch, the draws,
// the result display and the farewell.

namespace app {

void TitleScreen();  // never returns
void MainMenu();     // never returns

void LottoHandler();
void KenoHandler();
void UniqueDraw();
void Daily3Handler();
void Daily4Handler();
void AllGamesHandler();
void ShowResult();
void FarewellHandler();  // never returns

}  // namespace app
