/*
 * These tests check the code page 437 tables from three sides: code to Unicode, code to displayed
 * UTF-8, and typed Unicode back to a code. The loops over the 256 codes prove properties such as
 * uniqueness and round trips, while the two tables pin individual glyphs that those properties
 * alone would not fix. The UTF-8 checks rely on a small local decoder, so a malformed string fails
 * instead of being compared as bytes.
 */
#include "common/cp437.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace common {
namespace {

// Decodes one UTF-8 character that must fill the whole text; nothing if it does not.
std::optional<char32_t> DecodeWholeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // A lead byte from 0x80 to 0xBF is a continuation byte and gets size 0, which the next check
  // rejects.
  const std::size_t size = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
  if (size == 0 || size != text.size()) return std::nullopt;
  // The mask strips the length bits of the lead byte. For C3 A9 the size is 2, so 0xC3 & 0x1F
  // leaves 3, and (3 << 6) | 0x29 gives U+00E9.
  char32_t cp = size == 1 ? lead : static_cast<char32_t>(lead & (0xFFu >> (size + 1)));
  for (std::size_t i = 1; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | static_cast<char32_t>(byte & 0x3Fu);
  }
  return cp;
}

TEST(Cp437Test, EveryCodeSurvivesTheTripThroughUnicode) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // Insertion fails on a repeated character, so two codes sharing one would be caught here.
    EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(cp), std::optional<std::uint8_t>(code)) << "code " << code;
  }
}

TEST(Cp437Test, Utf8IsTheGlyphAndNeverAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(code));
    const auto cp = DecodeWholeUtf8(utf8);
    // Stops before the optional is dereferenced empty.
    ASSERT_TRUE(cp.has_value()) << "code " << code;
    EXPECT_FALSE(*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0)) << "code " << code;
    // Codes 0 and 255 are shown as blanks, so their text need not match Cp437ToUnicode.
    if (code != 0 && code != 255) {
      EXPECT_EQ(*cp, Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    }
  }
}

TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    std::uint8_t code;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"}, {0x0D, "♪"}, {0x10, "►"},
      {0x13, "‼"}, {0x14, "¶"}, {0x15, "§"}, {0x1B, "←"}, {0x1C, "∟"}, {0x1F, "▼"},
      {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"},
      {0xB0, "░"}, {0xB3, "│"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"},
      {0xF9, "∙"}, {0xFA, "·"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8) << "code " << int(c.code);
}

TEST(Cp437Test, TypedCharacters) {
  struct Case {
    char32_t cp;
    std::optional<std::uint8_t> code;
  };
  // Several characters may lead to one code: beta gives 0xE1, which KnownGlyphs displays as ß.
  const Case cases[] = {
      {U'\0', 0},
      {U'\x01', 1},
      {U'\x1b', 27},
      {U'a', 'a'},
      {U'\x7f', 0x7F},
      {U'é', 0x82},
      {U'ñ', 0xA4},
      {U'£', 0x9C},
      {U'½', 0xAB},
      {U'\u00A0', 0xFF},
      {U'β', 0xE1},
      {U'μ', 0xE6},
      {U'Ω', 0xEA},
      {U'\u2126', 0xEA},  // look-alikes
      {U'€', std::nullopt},
      {U'\u0080', std::nullopt},
      {U'\U0001F600', std::nullopt},
      {U'漢', std::nullopt},
      {U'\uFFFD', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnicodeToCp437(c.cp), c.code) << "U+" << std::hex << std::uint32_t(c.cp);
  }
}

}  // namespace
}  // namespace common
