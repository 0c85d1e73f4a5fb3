#pragma once
// Answers from a terminal to the program's own queries, found among the keys; never keys.
#include <cstdint>

namespace common {

struct TerminalReply {
  enum class Kind : std::uint8_t { kKittyFlags, kDeviceAttributes };
  Kind kind;
  int value = 0;  // the flags of a kitty keyboard reply
};

}  // namespace common
