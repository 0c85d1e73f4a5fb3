#pragma once
// Plain-stream mode, when standard output is not a terminal: text and CR LF only.
// Bytes are collected and handed to the platform's writer at each Present.
// Codes 128-255 (and 127) go out as their glyphs in UTF-8, or as '?' without UTF-8; CR
// and LF as they are; other control codes are dropped.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/display.hpp"

namespace common {

class PlainStream final : public pc::Display {
 public:
  // Writes all of the bytes; returns 0, or the errno of the write that failed.
  using Write = std::function<int(std::string_view)>;

  explicit PlainStream(Write write, bool utf8 = true);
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

  Write write_;
  bool utf8_;
  int write_error_ = 0;     // errno of the first write that failed
  bool line_open_ = false;  // the last byte written is not a line end
  std::string pending_;
};

}  // namespace common
