#pragma once
// Terminal bytes to PC key events. Pure: no I/O, no clock. The caller feeds whatever
// read() returned, in any split, and calls Flush() when no byte followed a partial
// sequence within kEscTimeout (that is how a lone Esc is told from Alt+key or a CSI).
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/key_event.hpp"
#include "common/key_dialect.hpp"
#include "common/terminal_reply.hpp"

namespace common {

struct DecodedInput {
  std::vector<pc::KeyEvent> keys;
  std::vector<TerminalReply> replies;
};

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kEscTimeout{30};

  explicit KeyDecoder(KeyDialect dialect = KeyDialect::kCommon) : dialect_(dialect) {}

  // Decodes as much as is complete; bytes that may still begin a longer sequence are
  // kept for the next Feed or Flush. Unknown sequences are dropped whole.
  void Feed(std::span<const std::uint8_t> bytes, DecodedInput& out);
  void Feed(std::string_view bytes, DecodedInput& out) {
    Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
  }
  // True while bytes are kept that could begin a longer sequence (or the rest of an
  // over-long one is being skipped).
  bool HasPartial() const { return !pending_.empty() || skip_ != Skip::kNone; }
  // The timeout passed with a partial sequence kept: decode it as what it is alone
  // (ESC alone is Esc, ESC x is Alt+x, an incomplete CSI is dropped).
  void Flush(DecodedInput& out);

 private:
  // What is being skipped of a sequence longer than a key's can be: up to its final
  // byte (CSI, SS3), or up to its string terminator (OSC, DCS), or the ESC of that ST.
  enum class Skip : std::uint8_t { kNone, kToFinal, kToStringEnd, kStringEscape };

  void Decode(DecodedInput& out, bool at_end);
  // Skips bytes of an over-long sequence; returns how many were taken.
  std::size_t SkipOverlong(std::span<const std::uint8_t> bytes);

  pc::KeyEvent WithSubstitutes(pc::KeyEvent key);

  std::vector<std::uint8_t> pending_;      // the start of a sequence not yet complete
  std::array<bool, 2> held_as_hot_key_{};  // P and S pressed as Ctrl+PrtSc / Ctrl+NumLock
  Skip skip_ = Skip::kNone;
  KeyDialect dialect_;
  bool kitty_ = false;  // the terminal answered the kitty keyboard query
};

}  // namespace common
