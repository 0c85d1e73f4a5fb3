#pragma once
// Code page 437, the PC character set, and Unicode: every code 0-255 has a glyph,
// the control codes included (1 is the smiling face, 13 the note, ...).
#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

// The glyph of a code as UTF-8 (code 0 and 255 show as a space).
std::string_view Cp437ToUtf8(std::uint8_t code);
// The glyph of a code for a terminal without UTF-8: printable ASCII as itself, codes 0
// and 255 as a space, every other code as '?'.
std::string_view Cp437ToAscii(std::uint8_t code);
// The Unicode code point of a code's glyph.
char32_t Cp437ToUnicode(std::uint8_t code);
// The code whose glyph is `cp`, for typed text; nothing when the PC set has none.
// Code points below 128 map to themselves.
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace common
