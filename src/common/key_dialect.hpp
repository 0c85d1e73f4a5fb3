#pragma once
// Where terminal families send one byte sequence for different keys: the key decoder
// reads a sequence by the dialect it is given.
#include <cstdint>

namespace common {

enum class KeyDialect : std::uint8_t {
  kCommon,        // xterm and everything that follows it
  kLinuxConsole,  // CSI P is Pause
  kSt,            // CSI P is Delete, CSI 4 h Insert (keypad transmit off)
  kRxvt,          // CSI 23~ and 24~ are Shift+F1 and Shift+F2
};

}  // namespace common
