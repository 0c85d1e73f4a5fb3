#pragma once
// The page's side of the browser platform: the JavaScript functions of the page that
// the program calls (screen, bell, paper, clock, the wait), in one place.
#include <cstdint>
#include <span>

namespace browser::page {

// The cells (80x25 pairs of code and attribute, row by row), the cursor and the border.
void Present(std::span<const std::uint8_t> cells, int cursor_row, int cursor_col,
             bool cursor_visible, bool block_cursor, int border);
// What the page tells beside the screen: the program waits for a key, a pause is under
// way, the printer echo is on.
void State(bool waiting, bool paused, bool printer_echo);
void Bell();
void Print(std::uint8_t byte);
// Whether the user has switched the page's printer off (the paper view's switch).
bool PrinterOff();
// Milliseconds since local midnight by the browser's clock.
double LocalMillisecondsOfDay();
// Until the page's key handler (or anything else) calls Wake: the program's one wait.
void WaitForWake();
void Wake();
void Sleep(unsigned milliseconds);
void Ended(int status);

}  // namespace browser::page
