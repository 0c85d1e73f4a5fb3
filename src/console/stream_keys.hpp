#pragma once
// The keys line input reads from a redirected input, before its bytes are decoded as
// keys: each byte is the key that types it, and a line ends in CR, LF or CR LF alike.
#include <optional>

#include "console/pc_keys.hpp"
#include "pc/key_source.hpp"

namespace console {

class StreamKeyReader {
 public:
  explicit StreamKeyReader(pc::KeySource& source) : source_(source) {}
  // The next key, waiting for it; nothing at the end of the input.
  std::optional<KeyCode> Next();

 private:
  pc::KeySource& source_;
  bool last_was_cr_ = false;
};

}  // namespace console
