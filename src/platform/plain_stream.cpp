#include "platform/plain_stream.hpp"

#include "platform/cp437.hpp"
#include "platform/write_all.hpp"

namespace platform {

PlainStream::PlainStream(int out_fd, bool utf8) : out_fd_(out_fd), utf8_(utf8) {}

PlainStream::~PlainStream() { WriteAll(out_fd_, pending_); }

void PlainStream::Put(std::uint8_t byte) {
  if (byte == '\r' || byte == '\n' || (byte >= 32 && byte < 127)) {
    pending_ += static_cast<char>(byte);
  } else if (byte >= 127) {
    pending_ += utf8_ ? Cp437ToUtf8(byte) : Cp437ToAscii(byte);
  }
}

void PlainStream::Present(Frame& frame) {
  WriteAll(out_fd_, pending_);
  pending_.clear();
  frame.scrolls.clear();
}

}  // namespace platform
