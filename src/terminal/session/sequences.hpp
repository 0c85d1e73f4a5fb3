#pragma once
// Every byte sequence the platform layer sends to a terminal, in one place. The renderer
// and the terminal session build their output only from these, so the set of sequences
// this program can emit is exactly what this file lists (the tests check that).
//
// Coordinates are 1-based screen rows and columns, as the terminal counts them.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal::seq {

inline constexpr char kBell = '\a';
// CAN: abandons a sequence that was cut off half-way (a signal arrived mid-write).
inline constexpr std::string_view kCancel = "\x18";
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";  // DECSC
inline constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";  // DECRC

inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// Frames between these two are shown at once by terminals that know the mode; others
// ignore it.
inline constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
inline constexpr std::string_view kEndSynchronized = "\x1b[?2026l";
// Resets the scroll region to the whole screen (the cursor goes home).
inline constexpr std::string_view kResetScrollRegion = "\x1b[r";
// Erases the whole screen, from the cursor to the end of its line, or from the cursor to
// the end of the screen. The cursor stays. The erased cells take the current colours
// where the terminal erases in the current background, else the default ones.
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
inline constexpr std::string_view kEraseLineRight = "\x1b[K";
inline constexpr std::string_view kEraseBelow = "\x1b[J";
inline constexpr std::string_view kSgrReset = "\x1b[0m";

// The terminal's primary device attributes (DA1): every terminal answers, so a reply
// marks the point up to which it has answered everything sent before.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
// The kitty keyboard protocol: ask for its flags (then DA1, so that a terminal without
// it still answers); push the flags this program needs; pop them again.
inline constexpr std::string_view kKeyboardProtocolQuery = "\x1b[?u\x1b[c";
// Disambiguate (1), event types (2), every key as an escape code (8), with its text (16).
inline constexpr std::string_view kKeyboardProtocolPush = "\x1b[>27u";
inline constexpr std::string_view kKeyboardProtocolPop = "\x1b[<u";

// CSI, the numbers separated by ';', then `final`. Built in place: a frame holds many.
template <typename... Numbers>
std::string Csi(char final, Numbers... numbers) {
  static_assert(sizeof...(numbers) <= 2);
  std::array<char, 32> text;  // room for two of any int
  char* at = text.data();
  *at++ = '\x1b';
  *at++ = '[';
  bool first = true;
  for (const int number : {numbers...}) {
    if (!first) *at++ = ';';
    first = false;
    at = std::to_chars(at, text.data() + text.size() - 1, number).ptr;  // the final's room kept
  }
  *at++ = final;
  return std::string(text.data(), at);
}

// CUP: moves the cursor.
inline std::string CursorTo(int row, int col) { return Csi('H', row, col); }

// DECSTBM: limits scrolling to rows top..bottom (top < bottom; the cursor goes home).
inline std::string ScrollRegion(int top, int bottom) { return Csi('r', top, bottom); }

// SU: scrolls the scroll region up by `count` rows.
inline std::string ScrollUp(int count) { return Csi('S', count); }
// DL: deletes `count` rows at the cursor's, the rows below moving up inside the scroll
// region. The Linux console has no SU; this does the same from the region's top row.
inline std::string DeleteLines(int count) { return Csi('M', count); }

// Cursor shapes. Most terminals take DECSCUSR (CSI n SP q), steady, and have no half
// block, so a full block stands in for it; the Linux console has no DECSCUSR but its own
// CSI ? n c, which has the lower half block.
enum class CursorStyle : std::uint8_t { kTerminalDefault, kUnderline, kHalfBlock };

inline std::string_view SetCursorStyle(CursorStyle style, bool linux_console) {
  switch (style) {
    case CursorStyle::kUnderline: return linux_console ? "\x1b[?2c" : "\x1b[4 q";
    case CursorStyle::kHalfBlock: return linux_console ? "\x1b[?4c" : "\x1b[2 q";
    case CursorStyle::kTerminalDefault: break;
  }
  return linux_console ? "\x1b[?0c" : "\x1b[0 q";
}

// SGR: select graphic rendition, built one attribute at a time. Colours are ANSI colour
// numbers 0-15 (bits red 1, green 2, blue 4; 8-15 bright) or 24-bit RGB values.
class Sgr {
 public:
  Sgr& Reset() { return Add(0); }
  Sgr& Blink(bool on) { return Add(on ? 5 : 25); }
  // Bold, which is the bright half of the foreground colours on the Linux console.
  Sgr& Bright(bool on) { return Add(on ? 1 : 22); }
  Sgr& Foreground(int ansi) { return Add(ansi < 8 ? 30 + ansi : 90 + ansi - 8); }
  Sgr& Background(int ansi) { return Add(ansi < 8 ? 40 + ansi : 100 + ansi - 8); }
  Sgr& ForegroundRgb(std::uint32_t rgb) { return Add(38).Add(2).AddRgb(rgb); }
  Sgr& BackgroundRgb(std::uint32_t rgb) { return Add(48).Add(2).AddRgb(rgb); }

  bool empty() const { return params_.empty(); }
  // The whole sequence; nothing when no attribute was added.
  std::string str() const { return empty() ? std::string() : "\x1b[" + params_ + 'm'; }

 private:
  Sgr& Add(int param) {
    if (!params_.empty()) params_ += ';';
    std::array<char, 12> digits;  // any int
    params_.append(digits.data(),
                   std::to_chars(digits.data(), digits.data() + digits.size(), param).ptr);
    return *this;
  }
  Sgr& AddRgb(std::uint32_t rgb) {
    return Add(static_cast<int>((rgb >> 16) & 0xFF))
        .Add(static_cast<int>((rgb >> 8) & 0xFF))
        .Add(static_cast<int>(rgb & 0xFF));
  }
  std::string params_;
};

}  // namespace terminal::seq
