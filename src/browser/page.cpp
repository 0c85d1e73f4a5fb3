/*
 * Carries the program's calls over to the page's JavaScript object: thin C++ wrappers turn spans
 * and bools into the pointers and ints that the EM_JS functions take. Waiting is a promise whose
 * resolve function is kept in Module.numinoWake: the wait suspends the program there, and a wake
 * resolves it.
 */
#include "browser/page.hpp"

#include <emscripten.h>

// The page script sets Module.numino to its page object before the program starts.
// clang-format off
EM_JS(void, numino_page_present, (const std::uint8_t* cells, int length, int row, int col, int visible, int block, int border), {
  Module.numinoPage.present(HEAPU8.slice(cells, cells + length), row, col, visible !== 0, block !== 0, border);
});
EM_JS(void, numino_page_state, (int waiting, int paused, int echo), {
  Module.numinoPage.state(waiting !== 0, paused !== 0, echo !== 0);
});
EM_JS(void, numino_page_bell, (), { Module.numinoPage.bell(); });
EM_JS(void, numino_page_print, (int byte), { Module.numinoPage.print(byte); });
EM_JS(int, numino_page_printer_off, (), { return Module.numinoPage.printerOff() ? 1 : 0; });
// Built from the wall clock's fields, so 01:02:03.004 gives 3723004 even on a day when the clocks
// change.
EM_JS(double, numino_page_ms_of_day, (), {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
});
// There is one slot for the resolve function: a second wait begun before a wake would replace the
// first, which would then never end.
EM_ASYNC_JS(void, numino_page_wait, (), {
  await new Promise((resolve) => { Module.numinoWake = resolve; });
});
EM_ASYNC_JS(void, numino_page_sleep, (int milliseconds), {
  await new Promise((resolve) => { setTimeout(resolve, milliseconds); });
});
// The slot is emptied before resolving, so a repeated wake does nothing. A wake with no wait
// pending is not remembered.
EM_JS(void, numino_page_wake, (), {
  const resolve = Module.numinoWake;
  Module.numinoWake = null;
  if (resolve) resolve();
});
EM_JS(void, numino_page_ended, (int status), { Module.numinoPage.ended(status); });
// clang-format on

namespace browser::page {

void Present(std::span<const std::uint8_t> cells, int cursor_row, int cursor_col,
             bool cursor_visible, bool block_cursor, int border) {
  // The script slices the heap, so the page gets its own copy of the cells.
  numino_page_present(cells.data(), static_cast<int>(cells.size()), cursor_row, cursor_col,
                      cursor_visible ? 1 : 0, block_cursor ? 1 : 0, border);
}
void State(bool waiting, bool paused, bool printer_echo) {
  numino_page_state(waiting ? 1 : 0, paused ? 1 : 0, printer_echo ? 1 : 0);
}
void Bell() { numino_page_bell(); }
void Print(std::uint8_t byte) { numino_page_print(byte); }
bool PrinterOff() { return numino_page_printer_off() != 0; }
double LocalMillisecondsOfDay() { return numino_page_ms_of_day(); }
void WaitForWake() { numino_page_wait(); }
void Wake() { numino_page_wake(); }
// The same kind of await as the wait's: with emscripten_sleep the end pause never ended
// under Debian 13's emscripten (3.1.69).
void Sleep(unsigned milliseconds) { numino_page_sleep(static_cast<int>(milliseconds)); }
void Ended(int status) { numino_page_ended(status); }

}  // namespace browser::page
