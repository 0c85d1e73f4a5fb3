// A Windows console hello world, built as numino.exe is (mingw-w64, static): the
// baseline of the Windows rows in bench/README.md. It writes "hello" at the top left in
// one WriteConsoleOutputW, then waits on the console's input handle and marks each key
// press on the next row the same way (a letter that changes each time round the row, so
// every press changes the screen), until Esc.
#include <windows.h>

#include <array>

int main() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  auto put = [out](const wchar_t* text, SHORT length, SHORT col, SHORT row) {
    std::array<CHAR_INFO, 80> cells{};
    for (SHORT i = 0; i < length; ++i) {
      cells[static_cast<std::size_t>(i)].Char.UnicodeChar = text[i];
      cells[static_cast<std::size_t>(i)].Attributes = 0x07;
    }
    SMALL_RECT area{col, row, static_cast<SHORT>(col + length - 1), row};
    WriteConsoleOutputW(out, cells.data(), COORD{length, 1}, COORD{0, 0}, &area);
  };
  put(L"hello", 5, 0, 0);
  SHORT col = 0;
  for (;;) {
    WaitForSingleObject(in, INFINITE);
    INPUT_RECORD record{};
    DWORD count = 0;
    if (ReadConsoleInputW(in, &record, 1, &count) == 0) return 1;
    if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) continue;
    if (record.Event.KeyEvent.wVirtualKeyCode == VK_ESCAPE) return 0;
    const auto ch = static_cast<wchar_t>(L'A' + (col / 80) % 26);
    put(&ch, 1, static_cast<SHORT>(col % 80), 1);
    ++col;
  }
}
