#include "console/stream_keys.hpp"

namespace console {

std::optional<KeyCode> StreamKeyReader::Next() {
  for (;;) {
    const auto byte = source_.ReadByte();
    if (!byte) return std::nullopt;
    const bool after_cr = last_was_cr_;
    last_was_cr_ = *byte == 13;
    // Lines of a text file end in LF alone: it ends the line as CR does, and the LF of
    // a CR LF pair is skipped.
    if (*byte == 10) {
      if (after_cr) continue;
      return ByteKey(13);
    }
    return ByteKey(*byte);
  }
}

}  // namespace console
