/*
 * ReadByte and Pump draw on one byte buffer. Pump decodes all of it at once and queues the keys,
 * so bytes it has taken are no longer there for ReadByte.
 */
#include "windows/stream_keys.hpp"

#include <array>
#include <vector>

namespace windows {

bool StreamKeys::ReadMore() {
  std::array<std::uint8_t, 4096> chunk{};
  DWORD got = 0;
  // A pipe whose writer has gone reports ERROR_BROKEN_PIPE: the end, like end of file.
  if (ReadFile(input_, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) == 0 ||
      got == 0) {
    return false;
  }
  buffered_.insert(buffered_.end(), chunk.begin(), chunk.begin() + got);
  return true;
}

std::optional<std::uint8_t> StreamKeys::ReadByte() {
  while (buffered_.empty()) {
    if (ended_) return std::nullopt;
    if (!ReadMore()) ended_ = true;
  }
  const std::uint8_t byte = buffered_.front();
  buffered_.pop_front();
  return byte;
}

void StreamKeys::Pump(pc::KeySink& sink) {
  // A chunk may hold only part of a sequence and yield no key, so reading goes on until a key or
  // the end comes.
  while (keys_.empty() && !ended_) {
    if (buffered_.empty() && !ReadMore()) ended_ = true;
    common::DecodedInput decoded;
    const std::vector<std::uint8_t> bytes(buffered_.begin(), buffered_.end());
    buffered_.clear();
    decoder_.Feed(bytes, decoded);
    // At the end no more bytes can complete a sequence, so the decoder gives up what it still
    // holds.
    if (ended_) decoder_.Flush(decoded);
    keys_.insert(keys_.end(), decoded.keys.begin(), decoded.keys.end());
  }
  if (!keys_.empty()) {
    sink.OnKey(keys_.front());
    keys_.pop_front();
  }
  // The end is reported in the same call as the last key.
  if (keys_.empty() && ended_) sink.OnInputEnd();
}

}  // namespace windows
