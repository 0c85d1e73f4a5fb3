#pragma once
// The main block of the PC's US keyboard layout: which character each key types, plain
// and with Shift, by its make code. Readers of characters (a terminal's, the page's) find
// the key of a character here; the Ctrl rule (control_characters.hpp) reads it back.
#include <array>
#include <string_view>

#include "pc/scan_codes.hpp"

namespace pc {

// Each row of the main block of the US layout: its first make code, its keys plain
// and with Shift.
struct LayoutRow {
  MakeCode first;
  std::string_view plain;
  std::string_view shifted;
};
inline constexpr std::array<LayoutRow, 4> kUsRows = {{
    {MakeCode::k1, "1234567890-=", "!@#$%^&*()_+"},
    {MakeCode::kQ, "qwertyuiop[]", "QWERTYUIOP{}"},
    {MakeCode::kA, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {MakeCode::kBackslash, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

// The character a key of the main block types on the US layout without Shift, or 0.
constexpr char UnshiftedChar(MakeCode key) {
  if (key == MakeCode::kSpace) return ' ';
  for (const LayoutRow& row : kUsRows) {
    const int at = key - row.first;
    if (at >= 0 && at < static_cast<int>(row.plain.size())) {
      return row.plain[static_cast<std::size_t>(at)];
    }
  }
  return 0;
}

}  // namespace pc
