#pragma once
// The screen of the page: each frame's cells, cursor and border go to the page's canvas.
#include <array>
#include <cstdint>

#include "platform/display.hpp"

namespace browser {

class PageDisplay final : public platform::Display {
 public:
  void Present(platform::Frame& frame) override;
  void Bell() override;

 private:
  std::array<std::uint8_t, 2 * platform::kScreenRows * platform::kScreenCols> cells_{};
};

}  // namespace browser
