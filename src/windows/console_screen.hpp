#pragma once
// The console's screen as the PC's: each frame is one WriteConsoleOutputW of the 80x25
// cells, each a character and the PC's attribute byte (the console's attribute bits
// are the PC's), written only when a cell changed. Blink is not shown: bit 7 is the
// console's bright background, so a blinking cell shows steady on its normal
// background. A buffer larger than 80x25 (a console that cannot be sized) shows the
// border colour around the text. The cursor's shapes are the console's cursor sizes.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "pc/display.hpp"

namespace windows {

class ConsoleScreen final : public pc::Display {
 public:
  explicit ConsoleScreen(HANDLE output) : output_(output) {}

  void Present(pc::Frame& frame) override;
  void Bell() override;
  int write_error() const override { return write_error_; }
  // The console's size changed (from the key watcher): everything is written anew.
  void NoteResize() { resized_.store(true, std::memory_order_release); }

 private:
  void PaintBorder(std::uint8_t colour);
  void PlaceCursor(const pc::Frame& frame);

  HANDLE output_;
  std::array<CHAR_INFO, std::size_t{pc::kScreenRows} * pc::kScreenCols> shown_{};
  bool painted_ = false;
  std::optional<std::uint8_t> border_;
  std::optional<CONSOLE_CURSOR_INFO> cursor_info_;
  COORD cursor_at_{-1, -1};
  std::atomic<bool> resized_{false};
  int write_error_ = 0;
};

// The console's cursor size (percent of the cell) for a PC cursor shape.
DWORD CursorSizeOf(pc::CursorShape shape);

}  // namespace windows
