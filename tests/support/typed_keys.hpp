#pragma once
// Keys as an xterm sends them in its default (normal cursor key) mode, for the tests and
// benchmarks to type by name: typed_keys::F1, typed_keys::F(5, typed_keys::kShift),
// typed_keys::Ctrl('c'), typed_keys::Alt("x"). The key decoder reads these and many
// more forms.
#include <string>
#include <string_view>

namespace typed_keys {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view ShiftTab = "\x1b[Z";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view End = "\x1b[F";
inline constexpr std::string_view Insert = "\x1b[2~";
inline constexpr std::string_view Delete = "\x1b[3~";
inline constexpr std::string_view PageUp = "\x1b[5~";
inline constexpr std::string_view PageDown = "\x1b[6~";
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F2 = "\x1bOQ";
inline constexpr std::string_view F3 = "\x1bOR";
inline constexpr std::string_view F4 = "\x1bOS";
inline constexpr std::string_view F5 = "\x1b[15~";
inline constexpr std::string_view F6 = "\x1b[17~";
inline constexpr std::string_view F7 = "\x1b[18~";
inline constexpr std::string_view F8 = "\x1b[19~";
inline constexpr std::string_view F9 = "\x1b[20~";
inline constexpr std::string_view F10 = "\x1b[21~";
inline constexpr std::string_view F11 = "\x1b[23~";
inline constexpr std::string_view F12 = "\x1b[24~";

// The modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4.
enum Modifier : int { kNone = 1, kShift = 2, kAlt = 3, kCtrl = 5, kCtrlShift = 6 };

// F1..F12 (n out of range: empty); with a modifier in the CSI 1;m P / CSI 15;m ~ forms.
inline std::string F(int n, int modifier = kNone) {
  static constexpr std::string_view kPlain[] = {F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12};
  if (n < 1 || n > 12) return {};
  const std::string_view plain = kPlain[n - 1];
  if (modifier == kNone) return std::string(plain);
  const std::string m = std::to_string(modifier);
  if (n <= 4) return "\x1b[1;" + m + plain.back();  // SS3 P becomes CSI 1;m P
  return std::string(plain.substr(0, plain.size() - 1)) + ";" + m + "~";
}
// Ctrl+A is 0x01 ... Ctrl+Z 0x1a.
inline std::string Ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }
// Alt+key: an Esc in front.
inline std::string Alt(std::string_view keys) { return std::string(Esc) + std::string(keys); }
}  // namespace typed_keys
