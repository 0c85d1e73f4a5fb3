/*
 * Gathers output bytes in one buffer that Put only fills; Present, Finish and the destructor empty
 * it through Flush.
 */
#include "platform/plain_stream.hpp"

#include "platform/cp437.hpp"
#include "platform/write_all.hpp"

namespace platform {

PlainStream::PlainStream(int out_fd, bool utf8) : out_fd_(out_fd), utf8_(utf8) {}

PlainStream::~PlainStream() { Flush(); }

void PlainStream::Put(std::uint8_t byte) {
  if (byte == '\r' || byte == '\n' || (byte >= 32 && byte < 127)) {
    pending_ += static_cast<char>(byte);
  } else if (byte >= 127) {
    pending_ += utf8_ ? Cp437ToUtf8(byte) : Cp437ToAscii(byte);
  }
}

void PlainStream::Present(pc::Frame& frame) {
  Flush();
  frame.scrolls.clear();
}

void PlainStream::Finish(pc::Frame& frame) {
  if (line_open_ || (!pending_.empty() && pending_.back() != '\n')) pending_ += "\r\n";
  Present(frame);
}

void PlainStream::Flush() {
  // back() needs a non-empty string; returning here also keeps line_open_ as the previous write
  // left it.
  if (pending_.empty()) return;
  line_open_ = pending_.back() != '\n';
  const int error = WriteAll(out_fd_, pending_).error;
  if (write_error_ == 0) write_error_ = error;
  // Cleared even after a failed write, so those bytes are not tried again.
  pending_.clear();
}

}  // namespace platform
