#pragma once
// The screen of the page: each frame's cells, cursor and border go to the page's canvas.
// The console presents before every printed byte; a frame the page already shows is not
// sent again, so that printing costs the page nothing but its bytes.
#include <array>
#include <cstdint>

#include "pc/display.hpp"

namespace browser {

class PageDisplay final : public pc::Display {
 public:
  void Present(pc::Frame& frame) override;
  void Bell() override;

 private:
  struct Marks {
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = false;
    bool block_cursor = false;
    int border = -1;
    friend bool operator==(const Marks&, const Marks&) = default;
  };
  struct Status {
    bool waiting = false;
    bool paused = false;
    bool printer_echo = false;
    friend bool operator==(const Status&, const Status&) = default;
  };

  std::array<std::uint8_t, 2 * pc::kScreenRows * pc::kScreenCols> cells_{};
  Marks marks_;
  bool status_sent_ = false;
  Status status_;
};

}  // namespace browser
