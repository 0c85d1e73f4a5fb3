/*
 * Bytes gather as text in pending_ until Present, Finish or the destructor hands them to the
 * writer in one call.
 */
#include "common/plain_stream.hpp"

#include <utility>

#include "common/cp437.hpp"

namespace common {

PlainStream::PlainStream(Write write, bool utf8) : write_(std::move(write)), utf8_(utf8) {}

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
  // With nothing new, line_open_ must stay as the last write left it, and back() needs a non-empty
  // string.
  if (pending_.empty()) return;
  line_open_ = pending_.back() != '\n';
  const int error = write_(pending_);
  // A later failure does not replace the first one.
  if (write_error_ == 0) write_error_ = error;
  pending_.clear();
}

}  // namespace common
