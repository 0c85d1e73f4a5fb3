#include "windows/console_session.hpp"

#include <algorithm>
#include <iterator>
#include <span>

namespace windows {
namespace {

// Keys come as records: no line editing, echo or processing (Ctrl+C is a key), no
// mouse or selection by mouse; size changes are reported so the border is redrawn.
constexpr DWORD kProgramInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

// The colour table, the default attributes and the popup's, leaving the size as it is.
void SetColours(HANDLE output, std::span<const COLORREF, 16> table, WORD attributes, WORD popup) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (GetConsoleScreenBufferInfoEx(output, &info) == 0) return;
  std::copy(table.begin(), table.end(), std::begin(info.ColorTable));
  info.wAttributes = attributes;
  info.wPopupAttributes = popup;
  // Windows takes the window given back here as one cell smaller than it was read:
  // the window is put right after every call.
  SetConsoleScreenBufferInfoEx(output, &info);
}

}  // namespace

ConsoleSession::ConsoleSession(HANDLE input, HANDLE output) : input_(input), output_(output) {
  input_is_console_ = GetConsoleMode(input_, &input_mode_) != 0;
  screen_.cbSize = sizeof screen_;
  output_is_console_ = GetConsoleScreenBufferInfoEx(output_, &screen_) != 0 &&
                       GetConsoleCursorInfo(output_, &cursor_) != 0;
}

void ConsoleSession::TakeOver() {
  taken_.store(true, std::memory_order_release);
  if (input_is_console_) SetConsoleMode(input_, kProgramInputMode);
  if (!output_is_console_) return;
  SetColours(output_, kPcColourTable, 0x07, screen_.wPopupAttributes);
  SizeTo(pc::kScreenCols, pc::kScreenRows);
  const CONSOLE_CURSOR_INFO hidden{cursor_.dwSize, FALSE};
  SetConsoleCursorInfo(output_, &hidden);
}

// The window first shrinks to fit both buffers, the buffer follows, then the window
// grows to the size wanted, shown from the buffer's top.
void ConsoleSession::SizeTo(SHORT width, SHORT height) const {
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (GetConsoleScreenBufferInfo(output_, &now) == 0) return;
  const SHORT shown_width = static_cast<SHORT>(now.srWindow.Right - now.srWindow.Left + 1);
  const SHORT shown_height = static_cast<SHORT>(now.srWindow.Bottom - now.srWindow.Top + 1);
  const SMALL_RECT fits{0, 0, static_cast<SHORT>(std::min(shown_width, width) - 1),
                        static_cast<SHORT>(std::min(shown_height, height) - 1)};
  SetConsoleWindowInfo(output_, TRUE, &fits);
  SetConsoleScreenBufferSize(output_, COORD{width, height});
  const SMALL_RECT wanted{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
  SetConsoleWindowInfo(output_, TRUE, &wanted);
}

void ConsoleSession::GiveBack(const pc::Frame& last) {
  if (!taken_.exchange(false, std::memory_order_acq_rel)) return;
  if (input_is_console_) SetConsoleMode(input_, input_mode_);
  if (!output_is_console_) return;
  SetColours(output_, screen_.ColorTable, screen_.wAttributes, screen_.wPopupAttributes);
  SetConsoleTextAttribute(output_, screen_.wAttributes);
  // The buffer and window as found, but showing the last screen at the top.
  const SHORT window_width = static_cast<SHORT>(screen_.srWindow.Right - screen_.srWindow.Left + 1);
  const SHORT window_height =
      static_cast<SHORT>(screen_.srWindow.Bottom - screen_.srWindow.Top + 1);
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (GetConsoleScreenBufferInfo(output_, &now) != 0) {
    const COORD grown{std::max(now.dwSize.X, screen_.dwSize.X),
                      std::max(now.dwSize.Y, screen_.dwSize.Y)};
    SetConsoleScreenBufferSize(output_, grown);
    const SMALL_RECT window{0, 0, static_cast<SHORT>(window_width - 1),
                            static_cast<SHORT>(window_height - 1)};
    SetConsoleWindowInfo(output_, TRUE, &window);
    SetConsoleScreenBufferSize(output_, screen_.dwSize);
  }
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(last.cursor_col - 1),
                                          static_cast<SHORT>(last.cursor_row - 1)});
  SetConsoleCursorInfo(output_, &cursor_);
}

}  // namespace windows
