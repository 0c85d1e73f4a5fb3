#pragma once
// Plain-stream mode, when standard output is not a terminal: text and CR LF only.
// Bytes are collected and written at each Present.
// Codes 128-255 (and 127) go out as their glyphs in UTF-8, or as '?' without UTF-8; CR
// and LF as they are; other control codes are dropped.
#include <cstdint>
#include <string>

#include "platform/display.hpp"

namespace platform {

class PlainStream final : public Display {
 public:
  explicit PlainStream(int out_fd, bool utf8 = true);
  ~PlainStream() override;
  PlainStream(const PlainStream&) = delete;
  PlainStream& operator=(const PlainStream&) = delete;
  void Put(std::uint8_t byte);
  void Present(Frame& frame) override;  // writes what was collected
  void Bell() override {}

 private:
  int out_fd_;
  bool utf8_;
  std::string pending_;
};

}  // namespace platform
