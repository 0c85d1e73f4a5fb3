#pragma once
// The screen of the page: each frame's cells, cursor and border go to the page's canvas.
#include <array>
#include <cstdint>

#include "pc/display.hpp"

namespace browser {

class PageDisplay final : public pc::Display {
 public:
  void Present(pc::Frame& frame) override;
  void Bell() override;

 private:
  std::array<std::uint8_t, 2 * pc::kScreenRows * pc::kScreenCols> cells_{};
};

}  // namespace browser
