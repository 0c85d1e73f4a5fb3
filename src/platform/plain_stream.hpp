#pragma once
// Plain-stream mode, when standard output is not a terminal: text and CR LF only.
// Bytes are collected and written at each Present.
// Codes 128-255 (and 127) go out as their glyphs in UTF-8, or as '?' without UTF-8; CR
// and LF as they are; other control codes are dropped.
#include <cstdint>
#include <string>

#include "pc/display.hpp"

namespace platform {

class PlainStream final : public pc::Display {
 public:
  explicit PlainStream(int out_fd, bool utf8 = true);
  ~PlainStream() override;
  PlainStream(const PlainStream&) = delete;
  PlainStream& operator=(const PlainStream&) = delete;
  void Put(std::uint8_t byte);
  void Present(pc::Frame& frame) override;  // writes what was collected
  // The last output: what was collected, with a line end after a last line that has
  // none (after "*Break*", say), so that what follows the program starts on its own line.
  void Finish(pc::Frame& frame);
  void Bell() override {}
  int write_error() const override { return write_error_; }

 private:
  void Flush();

  int out_fd_;
  bool utf8_;
  int write_error_ = 0;     // errno of the first write that failed
  bool line_open_ = false;  // the last byte written is not a line end
  std::string pending_;
};

}  // namespace platform
