#pragma once
// Terminal bytes to PC key events. Pure: no I/O, no clock. The caller feeds whatever
// read() returned, in any split, and calls Flush() when no byte followed a partial
// sequence within kEscTimeout (that is how a lone Esc is told from Alt+key or a CSI).
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/key_event.hpp"

namespace platform {

// Answers from the terminal to the program's own queries; never keys.
struct TerminalReply {
  enum class Kind : std::uint8_t { kKittyFlags, kDeviceAttributes };
  Kind kind;
  int value = 0;  // the flags of a kitty keyboard reply
};

struct DecodedInput {
  std::vector<KeyEvent> keys;
  std::vector<TerminalReply> replies;
};

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kEscTimeout{30};

  // Decodes as much as is complete; bytes that may still begin a longer sequence are
  // kept for the next Feed or Flush. Unknown sequences are dropped whole.
  void Feed(std::span<const std::uint8_t> bytes, DecodedInput& out);
  void Feed(std::string_view bytes, DecodedInput& out) {
    Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
  }
  // True while bytes are kept that could begin a longer sequence.
  bool HasPartial() const { return !pending_.empty(); }
  // The timeout passed with a partial sequence kept: decode it as what it is alone
  // (ESC alone is Esc, ESC x is Alt+x, an incomplete CSI is dropped).
  void Flush(DecodedInput& out);

 private:
  std::vector<std::uint8_t> pending_;
};

}  // namespace platform
