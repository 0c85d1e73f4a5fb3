#pragma once
// The console as the program found it, and as the program uses it: the input's modes
// (no line editing, no echo, Ctrl+C a key rather than a signal, no mouse or quick
// edit), the window and buffer sized to the 80x25 text (no scroll bar), the PC's
// sixteen colours in the console's colour table where the console lets a program set
// them, and the cursor. GiveBack puts every one of those back as found, but leaves the
// last screen in view with the cursor where the program left it.
#include <windows.h>

#include <array>
#include <atomic>

#include "pc/frame.hpp"
#include "pc/palette.hpp"

namespace windows {

// The PC's sixteen colours (pc::kPalette) as the console's table holds them
// (0x00BBGGRR), in the attribute's order: the console's attribute bits are the PC's.
constexpr std::array<COLORREF, 16> ColourTableOf(const std::array<std::uint32_t, 16>& palette) {
  std::array<COLORREF, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint32_t rgb = palette[i];
    table[i] = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }
  return table;
}
inline constexpr std::array<COLORREF, 16> kPcColourTable = ColourTableOf(pc::kPalette);

class ConsoleSession {
 public:
  ConsoleSession(HANDLE input, HANDLE output);
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;
  ~ConsoleSession() = default;

  bool input_is_console() const { return input_is_console_; }
  bool output_is_console() const { return output_is_console_; }

  void TakeOver();
  // Safe from any thread, once: later calls do nothing.
  void GiveBack(const pc::Frame& last);

 private:
  void SizeTo(SHORT width, SHORT height) const;

  HANDLE input_;
  HANDLE output_;
  bool input_is_console_ = false;
  bool output_is_console_ = false;
  DWORD input_mode_ = 0;
  CONSOLE_SCREEN_BUFFER_INFOEX screen_{};
  CONSOLE_CURSOR_INFO cursor_{};
  std::atomic<bool> taken_{false};
};

}  // namespace windows
