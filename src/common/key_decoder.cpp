// Terminal key input to PC keys.
//
// Families accepted, all at once (TERM is a poor guide: it says xterm-256color almost
// everywhere; it decides only the few sequences that families use for different keys,
// by the key dialect of its row in terminal_families.hpp),
// with ESC = 0x1b, CSI = ESC [, SS3 = ESC O:
//   xterm and most emulators: SS3 P..S (F1-F4), CSI 15~..24~ (F5-F12), CSI A-D/H/F and
//     SS3 A-D/H/F (cursor keys, Home, End), CSI n~ for Ins/Del/PgUp/PgDn, modifiers as
//     CSI 1;m X, CSI n;m ~ and the older SS3 m X / SS3 1;m X; CSI Z Shift+Tab; CSI E and
//     SS3 E keypad 5; SS3 M, SS3 j..y keypad application keys; CSI 27;m;k~ (other keys
//     with modifiers).
//   VT220 and rxvt: CSI 1~..8~ (Home Ins Del End PgUp PgDn Home End), CSI 11~..14~
//     (F1-F4); rxvt CSI n$ / n^ / n@ for Shift / Ctrl / Ctrl+Shift, CSI a-d Shift+arrows,
//     SS3 a-d Ctrl+arrows, CSI 25~..34~ Shift+F3..F10.
//   Linux console: CSI [A..CSI [E (F1-F5), CSI G keypad 5, CSI P Pause (TERM=linux*).
//   st with keypad transmit off (TERM=st*): CSI P Delete, CSI 4 h Insert, and its
//     modified forms (CSI 4 l, L, M, 2 K, J, K, 2 J).
//   tmux and screen: the xterm forms with Home CSI 1~ and End CSI 4~.
//   kitty keyboard protocol: CSI code[:shifted[:base]];mods[:event];text u and the
//     legacy shapes with :event, presses, repeats and releases of every key, lone
//     modifiers, the lock keys and the keypad keys as separate keys.
//   Control bytes, Alt as an ESC prefix (ESC ESC before a sequence too), UTF-8 text.
// Terminal replies (the kitty flags CSI ? flags u, DA1 CSI ? ... c) are reported apart;
// every other complete CSI, SS3, OSC or DCS that is not a key is dropped whole.
//
// Decisions where terminals disagree or cannot say:
//   - Ctrl+P (0x10) stands for Ctrl+PrtSc (printer echo) and Ctrl+S (0x13) for
//     Ctrl+NumLock (pause), the old PC console convention: a terminal cannot report
//     those two keys, and the desktop usually takes Print Screen. Kitty's Ctrl+P and
//     Ctrl+S are substituted too, so the hot keys are the same keys everywhere.
//   - 0x1c stays Ctrl+\ (the Linux console sends it for Print Screen, but Ctrl+\ is a
//     line-editor key).
//   - CSI 23~ and 24~ are F11 and F12 (xterm), except under TERM=rxvt* and Eterm*, where
//     they are its Shift+F1 and Shift+F2 (rxvt's F11 and F12 too; the program has no use for
//     those). The Linux console's Shift+F1/F2 stay F11/F12.
//   - CSI P is Pause under TERM=linux* until the terminal has answered the kitty query,
//     Delete under TERM=st*, and otherwise F1, which is what kitty sends once flags are
//     pushed.
//   - CSI 1;m R is modified F3: the program never asks for the cursor position.
//   - Meta, Super and Hyper have no PC key: their modifier bits are ignored, and their
//     own key events and Menu are dropped.
//   - ESC [ and ESC O alone at the timeout are Alt+[ and Alt+O; a longer incomplete
//     sequence at the timeout is dropped.
// Everything is decided from at most kMaxSequence bytes, so the events do not depend on
// how read() split the input; the rest of an over-long sequence is skipped.
#include "common/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "common/cp437.hpp"
#include "pc/control_characters.hpp"
#include "pc/us_layout.hpp"

namespace common {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kEscByte = 0x1b;
constexpr std::uint8_t kBell = 0x07;
constexpr std::size_t kMaxSequence = 64;  // far longer than any key or expected reply

constexpr pc::Modifiers kNoMods{};
constexpr pc::Modifiers kShift{.shift = true};
constexpr pc::Modifiers kCtrl{.ctrl = true};
constexpr pc::Modifiers kCtrlShift{.shift = true, .ctrl = true};

pc::KeyEvent PlainKey(pc::MakeCode scan_code, std::uint8_t ch = 0) {
  pc::KeyEvent e;
  e.scan = scan_code;
  e.ch = ch;
  return e;
}

pc::Modifiers Merge(pc::Modifiers a, pc::Modifiers b) {
  return {a.shift || b.shift, a.ctrl || b.ctrl, a.alt || b.alt};
}

// ---------------------------------------------------------------- results

// What a sub-parser says about the bytes at the front: a complete key, reply or dropped
// sequence of `length` bytes; the start of something longer; or not its kind at all.
enum class Match : std::uint8_t { kComplete, kPartial, kNotMine };

struct Parsed {
  Match match = Match::kNotMine;
  std::size_t length = 0;
  std::optional<pc::KeyEvent> key{};
  std::optional<TerminalReply> reply{};
};

Parsed NotMine() { return {}; }
Parsed Partial() { return {.match = Match::kPartial}; }
Parsed Dropped(std::size_t length) { return {.match = Match::kComplete, .length = length}; }
Parsed Key(std::size_t length, std::optional<pc::KeyEvent> key) {
  return {.match = Match::kComplete, .length = length, .key = key};
}
Parsed Reply(std::size_t length, TerminalReply reply) {
  return {.match = Match::kComplete, .length = length, .reply = reply};
}

struct Context {
  bool at_end = false;  // no more bytes follow (the Esc timeout passed)
  bool kitty = false;   // the terminal speaks the kitty keyboard protocol
  KeyDialect dialect = KeyDialect::kCommon;
};

// A sequence cut short: wait for more, or at the timeout drop what came.
Parsed Incomplete(Bytes b, Context cx) { return cx.at_end ? Dropped(b.size()) : Partial(); }

// ---------------------------------------------------------------- the US layout

struct LayoutKey {
  pc::MakeCode scan = pc::MakeCode::kNone;
  bool shift = false;  // the character needs Shift
};

constexpr std::array<LayoutKey, 128> MakeUsLayout() {
  std::array<LayoutKey, 128> keys{};
  for (const pc::LayoutRow& row : pc::kUsRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      const pc::MakeCode s = row.first + static_cast<int>(i);
      keys[static_cast<unsigned char>(row.plain[i])] = {s, false};
      keys[static_cast<unsigned char>(row.shifted[i])] = {s, true};
    }
  }
  keys[' '] = {pc::MakeCode::kSpace, false};
  return keys;
}
constexpr std::array<LayoutKey, 128> kUsLayout = MakeUsLayout();

LayoutKey LayoutOf(char32_t c) { return c < kUsLayout.size() ? kUsLayout[c] : LayoutKey{}; }

char32_t UsShifted(char32_t c) {
  for (const pc::LayoutRow& row : pc::kUsRows) {
    const auto at = c < 0x80 ? row.plain.find(static_cast<char>(c)) : std::string_view::npos;
    if (at != std::string_view::npos) return static_cast<unsigned char>(row.shifted[at]);
  }
  return c;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---------------------------------------------------------------- keys from characters

struct ModField {
  pc::Modifiers mods;
  bool caps_lock = false;
  bool num_lock = false;
  pc::KeyAction action = pc::KeyAction::kPress;
};

// A modifier parameter (1 + shift 1, alt 2, ctrl 4, meta/super 8, hyper 16, meta 32,
// caps lock 64, num lock 128) and a kitty event type (1 press, 2 repeat, 3 release).
ModField DecodeMods(int value, int event) {
  const int bits = value >= 1 ? value - 1 : 0;
  ModField m;
  m.mods = {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
  m.caps_lock = (bits & 64) != 0;
  m.num_lock = (bits & 128) != 0;
  m.action = event == 2   ? pc::KeyAction::kRepeat
             : event == 3 ? pc::KeyAction::kRelease
                          : pc::KeyAction::kPress;
  return m;
}

// A key reported by its character: kitty's key code (the unshifted key), with the
// shifted key, the key of the US layout at its place and the text when the terminal
// says them (0 when not).
struct CodepointKey {
  char32_t code = 0;
  char32_t shifted = 0;
  char32_t base = 0;
  char32_t text = 0;
};

std::optional<pc::KeyEvent> CharacterKey(const CodepointKey& k, const ModField& m) {
  const LayoutKey place = LayoutOf(k.base != 0 ? k.base : k.code);
  char32_t typed = k.code;
  if (m.mods.shift && !LayoutOf(k.code).shift) {
    typed = k.shifted != 0 ? k.shifted : UsShifted(k.code);
  }
  if (m.caps_lock && IsAsciiLetter(typed)) typed ^= 0x20;
  if (k.text != 0) typed = k.text;
  std::optional<std::uint8_t> ch = UnicodeToCp437(typed);
  if (m.mods.ctrl) ch = pc::CtrlCharacter(pc::UnshiftedChar(place.scan));
  if (ch.value_or(0) == 0 && place.scan == pc::MakeCode::kNone) return std::nullopt;
  return pc::KeyEvent{place.scan, false, ch.value_or(0), m.mods, m.action};
}

// Keys that type control characters: Esc, Enter, Tab and Backspace.
std::optional<pc::KeyEvent> ControlKey(char32_t code, const ModField& m) {
  auto key = [&m](pc::MakeCode s) {
    return pc::KeyEvent{s, false, pc::ControlKeyCharacter(s, m.mods).value_or(0), m.mods, m.action};
  };
  switch (code) {
    case 27: return key(pc::MakeCode::kEsc);
    case 13: return key(pc::MakeCode::kEnter);
    case 9: return key(pc::MakeCode::kTab);
    case 8:
    case 127: return key(pc::MakeCode::kBackspace);
    default: return std::nullopt;
  }
}

// Kitty's numbers for keys without a character of their own.
struct FunctionalKey {
  int code;
  pc::MakeCode scan;
  bool extended;
  std::uint8_t ch = 0;          // the character it types
  bool needs_num_lock = false;  // ... only with Num Lock on (keypad digits and point)
};
constexpr std::array<FunctionalKey, 38> kKittyFunctional = {{
    {57358, pc::MakeCode::kCapsLock, false},
    {57359, pc::MakeCode::kScrollLock, false},
    {57360, pc::MakeCode::kNumLock, false},
    {57361, pc::MakeCode::kPrtSc, true},
    {57362, pc::MakeCode::kPause, false},
    // keypad 0-9
    {57399, pc::MakeCode::kIns, false, '0', true},
    {57400, pc::MakeCode::kEnd, false, '1', true},
    {57401, pc::MakeCode::kDown, false, '2', true},
    {57402, pc::MakeCode::kPgDn, false, '3', true},
    {57403, pc::MakeCode::kLeft, false, '4', true},
    {57404, pc::MakeCode::kPad5, false, '5', true},
    {57405, pc::MakeCode::kRight, false, '6', true},
    {57406, pc::MakeCode::kHome, false, '7', true},
    {57407, pc::MakeCode::kUp, false, '8', true},
    {57408, pc::MakeCode::kPgUp, false, '9', true},
    // keypad . / * - + Enter
    {57409, pc::MakeCode::kDel, false, '.', true},
    {57410, pc::MakeCode::kSlash, true, '/'},
    {57411, pc::MakeCode::kPrtSc, false, '*'},
    {57412, pc::MakeCode::kPadMinus, false, '-'},
    {57413, pc::MakeCode::kPadPlus, false, '+'},
    {57414, pc::MakeCode::kEnter, true},  // types by the control keys' rule
    // keypad cursor and editing keys, Num Lock off
    {57417, pc::MakeCode::kLeft, false},
    {57418, pc::MakeCode::kRight, false},
    {57419, pc::MakeCode::kUp, false},
    {57420, pc::MakeCode::kDown, false},
    {57421, pc::MakeCode::kPgUp, false},
    {57422, pc::MakeCode::kPgDn, false},
    {57423, pc::MakeCode::kHome, false},
    {57424, pc::MakeCode::kEnd, false},
    {57425, pc::MakeCode::kIns, false},
    {57426, pc::MakeCode::kDel, false},
    {57427, pc::MakeCode::kPad5, false},
    // Shift, Ctrl, Alt left and right
    {57441, pc::MakeCode::kLeftShift, false},
    {57442, pc::MakeCode::kCtrl, false},
    {57443, pc::MakeCode::kAlt, false},
    {57447, pc::MakeCode::kRightShift, false},
    {57448, pc::MakeCode::kCtrl, true},
    {57449, pc::MakeCode::kAlt, true},
}};
// Kitty numbers its keys without a character in this private-use block; those the PC
// does not have (Menu, Super, media keys, F13 and up) are dropped.
constexpr char32_t kKittyPrivateFirst = 57344, kKittyPrivateLast = 63743;

std::optional<pc::KeyEvent> KittyFunctionalKey(const CodepointKey& k, const ModField& m) {
  const auto* key = std::find_if(kKittyFunctional.begin(), kKittyFunctional.end(),
                                 [&](const FunctionalKey& f) { return f.code == int(k.code); });
  if (key == kKittyFunctional.end()) return std::nullopt;
  std::uint8_t ch = key->ch;
  if (key->needs_num_lock && m.num_lock == m.mods.shift) ch = 0;
  if (const auto control = pc::ControlKeyCharacter(key->scan, m.mods)) ch = *control;
  if (k.text != 0) ch = UnicodeToCp437(k.text).value_or(ch);
  return pc::KeyEvent{key->scan, key->extended, ch, m.mods, m.action};
}

std::optional<pc::KeyEvent> KeyForCodepoint(const CodepointKey& k, const ModField& m) {
  if (k.code >= kKittyPrivateFirst && k.code <= kKittyPrivateLast) return KittyFunctionalKey(k, m);
  if (auto key = ControlKey(k.code, m)) return key;
  if (k.code < 0x20 || (k.code >= 0x7f && k.code < 0xa0)) return std::nullopt;
  return CharacterKey(k, m);
}

// ---------------------------------------------------------------- single bytes

// The key whose Ctrl gives each control byte; 0x08, 0x09, 0x0d and 0x1b are keys of
// their own.
constexpr std::string_view kCtrlKeyOfByte = "2abcdefghijklmnopqrstuvwxyz[\\]6-";

pc::KeyEvent ControlByteKey(std::uint8_t byte) {
  const ModField plain;
  switch (byte) {
    case 0x08:
    case 0x7f: return *ControlKey(8, plain);
    case 0x09: return *ControlKey(9, plain);
    case 0x0d: return *ControlKey(13, plain);
    default: break;
  }
  ModField ctrl;
  ctrl.mods = kCtrl;
  return *CharacterKey({static_cast<unsigned char>(kCtrlKeyOfByte[byte])}, ctrl);
}

pc::KeyEvent PrintableKey(std::uint8_t byte) {
  const LayoutKey place = LayoutOf(byte);
  return {place.scan, false, byte, {.shift = place.shift}};
}

std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Continuation bytes, with the narrower second byte that rules out over-long forms,
// surrogates and code points past U+10FFFF.
bool ValidContinuation(std::uint8_t lead, std::size_t index, std::uint8_t byte) {
  std::uint8_t low = 0x80, high = 0xBF;
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

// Typed text beyond ASCII: its code page 437 character, or dropped.
Parsed ParseUtf8(Bytes b, Context cx) {
  const std::size_t length = Utf8Length(b[0]);
  if (length == 0) return Dropped(1);
  char32_t cp = b[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= b.size()) return Incomplete(b, cx);
    if (!ValidContinuation(b[0], i, b[i])) return Dropped(i);
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  const auto ch = UnicodeToCp437(cp);
  if (!ch) return Dropped(length);
  return Key(length, PlainKey(pc::MakeCode::kNone, *ch));
}

Parsed ParseKeyByte(Bytes b, Context cx) {
  const std::uint8_t c = b[0];
  if (c < 0x20 || c == 0x7f) return Key(1, ControlByteKey(c));
  if (c < 0x80) return Key(1, PrintableKey(c));
  return ParseUtf8(b, cx);
}

// ---------------------------------------------------------------- CSI and SS3

// Parameters of a control sequence: numbers separated by ';', each with ':' parts
// (omitted ones are -1). Only as many as keys use are kept.
struct SequenceParams {
  static constexpr std::size_t kMaxParams = 8, kMaxParts = 3;
  static constexpr int kMaxValue = 1'000'000;
  std::uint8_t marker = 0;  // a private marker < = > ? before the parameters
  bool intermediate = false;
  bool malformed = false;
  std::size_t count = 0;
  std::array<std::array<int, kMaxParts>, kMaxParams> values{};

  int Get(std::size_t param, std::size_t part, int fallback) const {
    if (param >= kMaxParams || part >= kMaxParts) return fallback;
    const int v = values[param][part];
    return v < 0 ? fallback : v;
  }
};

SequenceParams ParseParams(Bytes body) {
  SequenceParams p;
  for (auto& param : p.values) param.fill(-1);
  std::size_t i = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') p.marker = body[i++];
  std::size_t param = 0, part = 0;
  bool any = false;
  for (; i < body.size(); ++i) {
    const std::uint8_t c = body[i];
    if (c >= 0x20 && c <= 0x2f) {
      p.intermediate = true;
    } else if (p.intermediate || c < '0' || c > ';') {
      p.malformed = true;  // parameters after intermediates, or a marker in the middle
    } else if (c == ';') {
      ++param;
      part = 0;
      any = true;
    } else if (c == ':') {
      ++part;
      any = true;
    } else {
      any = true;
      if (param < SequenceParams::kMaxParams && part < SequenceParams::kMaxParts) {
        int& v = p.values[param][part];
        v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), SequenceParams::kMaxValue);
      }
    }
  }
  p.count = any ? param + 1 : 0;
  return p;
}

// A key named by a sequence's final byte or number, with modifiers the form implies.
struct SequenceKey {
  int code;
  pc::MakeCode scan;
  bool extended = false;
  pc::Modifiers implied = kNoMods;
  std::uint8_t ch = 0;
};

constexpr pc::MakeCode F(int n) { return pc::FunctionKeyCode(n); }

constexpr std::array<SequenceKey, 17> kCsiFinalKeys = {{
    {'A', pc::MakeCode::kUp, true},
    {'B', pc::MakeCode::kDown, true},
    {'C', pc::MakeCode::kRight, true},
    {'D', pc::MakeCode::kLeft, true},
    {'H', pc::MakeCode::kHome, true},
    {'F', pc::MakeCode::kEnd, true},
    {'E', pc::MakeCode::kPad5},
    {'G', pc::MakeCode::kPad5},
    {'P', F(1)},
    {'Q', F(2)},
    {'R', F(3)},
    {'S', F(4)},
    {'Z', pc::MakeCode::kTab, false, kShift},
    {'a', pc::MakeCode::kUp, true, kShift},
    {'b', pc::MakeCode::kDown, true, kShift},  // rxvt
    {'c', pc::MakeCode::kRight, true, kShift},
    {'d', pc::MakeCode::kLeft, true, kShift},
}};

constexpr std::array<SequenceKey, 32> kSs3FinalKeys = {{
    {'P', F(1)},
    {'Q', F(2)},
    {'R', F(3)},
    {'S', F(4)},
    {'A', pc::MakeCode::kUp, true},
    {'B', pc::MakeCode::kDown, true},
    {'C', pc::MakeCode::kRight, true},
    {'D', pc::MakeCode::kLeft, true},
    {'H', pc::MakeCode::kHome, true},
    {'F', pc::MakeCode::kEnd, true},
    {'E', pc::MakeCode::kPad5},
    {'a', pc::MakeCode::kUp, true, kCtrl},
    {'b', pc::MakeCode::kDown, true, kCtrl},  // rxvt
    {'c', pc::MakeCode::kRight, true, kCtrl},
    {'d', pc::MakeCode::kLeft, true, kCtrl},
    // the keypad in application mode
    {'M', pc::MakeCode::kEnter, true},  // types by the control keys' rule
    {'j', pc::MakeCode::kPrtSc, false, kNoMods, '*'},
    {'k', pc::MakeCode::kPadPlus, false, kNoMods, '+'},
    {'m', pc::MakeCode::kPadMinus, false, kNoMods, '-'},
    {'n', pc::MakeCode::kDel, false, kNoMods, '.'},
    {'o', pc::MakeCode::kSlash, true, kNoMods, '/'},
    {'p', pc::MakeCode::kIns, false, kNoMods, '0'},
    {'q', pc::MakeCode::kEnd, false, kNoMods, '1'},
    {'r', pc::MakeCode::kDown, false, kNoMods, '2'},
    {'s', pc::MakeCode::kPgDn, false, kNoMods, '3'},
    {'t', pc::MakeCode::kLeft, false, kNoMods, '4'},
    {'u', pc::MakeCode::kPad5, false, kNoMods, '5'},
    {'v', pc::MakeCode::kRight, false, kNoMods, '6'},
    {'w', pc::MakeCode::kHome, false, kNoMods, '7'},
    {'x', pc::MakeCode::kUp, false, kNoMods, '8'},
    {'y', pc::MakeCode::kPgUp, false, kNoMods, '9'},
    {'X', pc::MakeCode::kEquals, false, kNoMods, '='},
}};

constexpr std::array<SequenceKey, 28> kTildeKeys = {{
    {1, pc::MakeCode::kHome, true},
    {2, pc::MakeCode::kIns, true},
    {3, pc::MakeCode::kDel, true},
    {4, pc::MakeCode::kEnd, true},
    {5, pc::MakeCode::kPgUp, true},
    {6, pc::MakeCode::kPgDn, true},
    {7, pc::MakeCode::kHome, true},
    {8, pc::MakeCode::kEnd, true},  // rxvt
    {11, F(1)},
    {12, F(2)},
    {13, F(3)},
    {14, F(4)},
    {15, F(5)},
    {17, F(6)},
    {18, F(7)},
    {19, F(8)},
    {20, F(9)},
    {21, F(10)},
    {23, F(11)},
    {24, F(12)},
    // rxvt's Shift+F3..F10 (its Shift+F1/F2 are taken by F11/F12 above)
    {25, F(3), false, kShift},
    {26, F(4), false, kShift},
    {28, F(5), false, kShift},
    {29, F(6), false, kShift},
    {31, F(7), false, kShift},
    {32, F(8), false, kShift},
    {33, F(9), false, kShift},
    {34, F(10), false, kShift},
}};

// rxvt's Shift+F1 and Shift+F2, which xterm's F11 and F12 share.
constexpr std::array<SequenceKey, 2> kRxvtTildeKeys = {{
    {23, F(1), false, kShift},
    {24, F(2), false, kShift},
}};

// st's editing keys while keypad transmit is off: a final byte, with one parameter or
// none (-1).
struct StKey {
  std::uint8_t final;
  int parameter;
  SequenceKey key;
};
constexpr std::array<StKey, 9> kStKeys = {{
    {'P', -1, {0, pc::MakeCode::kDel, true}},
    {'M', -1, {0, pc::MakeCode::kDel, true, kCtrl}},
    {'K', 2, {0, pc::MakeCode::kDel, true, kShift}},
    {'h', 4, {0, pc::MakeCode::kIns, true}},
    {'l', 4, {0, pc::MakeCode::kIns, true, kShift}},
    {'L', -1, {0, pc::MakeCode::kIns, true, kCtrl}},
    {'J', 2, {0, pc::MakeCode::kHome, true, kShift}},
    {'J', -1, {0, pc::MakeCode::kEnd, true, kCtrl}},
    {'K', -1, {0, pc::MakeCode::kEnd, true, kShift}},
}};

template <std::size_t N>
const SequenceKey* Find(const std::array<SequenceKey, N>& table, int code) {
  const auto* it = std::find_if(table.begin(), table.end(),
                                [code](const SequenceKey& k) { return k.code == code; });
  return it == table.end() ? nullptr : it;
}

pc::KeyEvent MakeKey(const SequenceKey& k, const ModField& m) {
  const pc::Modifiers mods = Merge(k.implied, m.mods);
  const std::uint8_t ch = pc::ControlKeyCharacter(k.scan, mods).value_or(k.ch);
  return {k.scan, k.extended, ch, mods, m.action};
}

// Keys named by a letter: X, 1;m X (kitty: 1;m:event X) and the older m X.
std::optional<pc::KeyEvent> LetterKey(const SequenceParams& p, const SequenceKey* key) {
  if (key == nullptr || p.count > 2) return std::nullopt;
  if (p.count == 2 && p.Get(0, 0, 1) != 1) return std::nullopt;  // a position report
  const std::size_t field = p.count == 2 ? 1 : 0;
  return MakeKey(*key, DecodeMods(p.Get(field, 0, 1), p.Get(field, 1, 1)));
}

// CSI n~ (with ;m[:event]), rxvt's n$ n^ n@, and CSI 27;m;k~ for other modified keys.
std::optional<pc::KeyEvent> NumberedKey(const SequenceParams& p, std::uint8_t final, Context cx) {
  const int number = p.Get(0, 0, -1);
  if (final == '~' && number == 27 && p.count == 3) {
    return KeyForCodepoint({static_cast<char32_t>(p.Get(2, 0, 0))}, DecodeMods(p.Get(1, 0, 1), 1));
  }
  const SequenceKey* key = cx.dialect == KeyDialect::kRxvt ? Find(kRxvtTildeKeys, number) : nullptr;
  if (key == nullptr) key = Find(kTildeKeys, number);
  if (key == nullptr || p.count > 2) return std::nullopt;
  switch (final) {
    case '$': return MakeKey(*key, {kShift});
    case '^': return MakeKey(*key, {kCtrl});
    case '@': return MakeKey(*key, {kCtrlShift});
    default: return MakeKey(*key, DecodeMods(p.Get(1, 0, 1), p.Get(1, 1, 1)));
  }
}

std::optional<pc::KeyEvent> KittyKey(const SequenceParams& p) {
  const int code = p.Get(0, 0, -1);
  if (code <= 0) return std::nullopt;
  const CodepointKey key{static_cast<char32_t>(code), static_cast<char32_t>(p.Get(0, 1, 0)),
                         static_cast<char32_t>(p.Get(0, 2, 0)),
                         static_cast<char32_t>(p.Get(2, 0, 0))};
  return KeyForCodepoint(key, DecodeMods(p.Get(1, 0, 1), p.Get(1, 1, 1)));
}

std::optional<pc::KeyEvent> StEditingKey(const SequenceParams& p, std::uint8_t final) {
  if (p.count > 1) return std::nullopt;
  const int parameter = p.count == 0 ? -1 : p.Get(0, 0, -1);
  for (const StKey& st : kStKeys) {
    if (st.final == final && st.parameter == parameter) return MakeKey(st.key, {});
  }
  return std::nullopt;
}

Parsed DecodeCsi(Bytes body, std::uint8_t final, std::size_t length, Context cx) {
  const SequenceParams p = ParseParams(body);
  if (p.intermediate || p.malformed) return Dropped(length);
  if (p.marker == '?' && final == 'u') {
    return Reply(length, {TerminalReply::Kind::kKittyFlags, p.Get(0, 0, 0)});
  }
  if (p.marker == '?' && final == 'c') {
    return Reply(length, {TerminalReply::Kind::kDeviceAttributes});
  }
  if (p.marker != 0) return Dropped(length);
  if (cx.dialect == KeyDialect::kSt) {
    if (auto key = StEditingKey(p, final)) return Key(length, key);
  }
  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': return Key(length, NumberedKey(p, final, cx));
    case 'u': return Key(length, KittyKey(p));
    case 'P':
      if (p.count == 0 && !cx.kitty && cx.dialect == KeyDialect::kLinuxConsole) {
        return Key(length, PlainKey(pc::MakeCode::kPause));
      }
      break;
    default: break;
  }
  return Key(length, LetterKey(p, Find(kCsiFinalKeys, final)));
}

bool IsFinalByte(std::uint8_t c) { return c >= 0x40 && c <= 0x7e; }

bool AllDigits(Bytes b) {
  auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  return !b.empty() && std::all_of(b.begin(), b.end(), digit);
}

// ESC [ ... final. rxvt's CSI n$ ends in what is otherwise an intermediate byte.
Parsed ParseCsi(Bytes b, Context cx) {
  if (b.size() < 3) return Incomplete(b, cx);
  if (b[2] == '[') {  // the Linux console's F1-F5
    if (b.size() < 4) return Incomplete(b, cx);
    if (b[3] >= 'A' && b[3] <= 'E') return Key(4, PlainKey(F(b[3] - 'A' + 1)));
    return b[3] >= 0x20 && b[3] <= 0x7e ? Dropped(4) : NotMine();
  }
  for (std::size_t i = 2; i < b.size(); ++i) {
    const std::uint8_t c = b[i];
    const Bytes body = b.subspan(2, i - 2);
    if (IsFinalByte(c) || (c == '$' && AllDigits(body))) return DecodeCsi(body, c, i + 1, cx);
    if (c < 0x20 || c > 0x7e) return NotMine();
  }
  return Incomplete(b, cx);
}

// ESC O [params] final.
Parsed ParseSs3(Bytes b, Context cx) {
  for (std::size_t i = 2; i < b.size(); ++i) {
    const std::uint8_t c = b[i];
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (!IsFinalByte(c)) return NotMine();
    return Key(i + 1, LetterKey(ParseParams(b.subspan(2, i - 2)), Find(kSs3FinalKeys, c)));
  }
  return Incomplete(b, cx);
}

// ESC ] or ESC P ... BEL or ST: never a key. A control byte or an ESC that does not
// begin the ST means it was Alt+] or Alt+P after all.
Parsed ParseString(Bytes b, Context cx) {
  for (std::size_t i = 2; i < b.size(); ++i) {
    const std::uint8_t c = b[i];
    if (c == kBell) return Dropped(i + 1);
    if (c == kEscByte) {
      if (i + 1 >= b.size()) return Incomplete(b, cx);
      return b[i + 1] == '\\' ? Dropped(i + 2) : NotMine();
    }
    if (c < 0x20) return NotMine();
  }
  return Incomplete(b, cx);
}

bool IsIntroducer(std::uint8_t c) { return c == '[' || c == 'O' || c == ']' || c == 'P'; }

Parsed ParseSequence(Bytes b, Context cx) {
  switch (b[1]) {
    case '[': return ParseCsi(b, cx);
    case 'O': return ParseSs3(b, cx);
    case ']':
    case 'P': return ParseString(b, cx);
    default: return NotMine();
  }
}

// ESC: Esc alone (at the timeout), a sequence, or Alt with the key that follows. One
// ESC of Alt may stand before a sequence (ESC ESC [ A is Alt+Up).
Parsed ParseEscape(Bytes b, Context cx, bool alt_allowed) {
  if (b.size() == 1) return cx.at_end ? Key(1, ControlKey(27, {})) : Partial();
  const bool introducer_alone = cx.at_end && b.size() == 2 && IsIntroducer(b[1]);
  if (!introducer_alone) {
    Parsed sequence = ParseSequence(b, cx);
    if (sequence.match != Match::kNotMine) return sequence;
  }
  if (b[1] == kEscByte && !alt_allowed) return Key(1, ControlKey(27, {}));
  const Bytes rest = b.subspan(1);
  Parsed inner = b[1] == kEscByte ? ParseEscape(rest, cx, false) : ParseKeyByte(rest, cx);
  if (inner.match != Match::kComplete) return inner;
  inner.length += 1;
  if (inner.key) inner.key->mods.alt = true;
  return inner;
}

Parsed ParseOne(Bytes b, Context cx) {
  return b[0] == kEscByte ? ParseEscape(b, cx, true) : ParseKeyByte(b, cx);
}

}  // namespace

// ---------------------------------------------------------------- the decoder

void KeyDecoder::Feed(std::span<const std::uint8_t> bytes, DecodedInput& out) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  Decode(out, false);
}

// A terminal writes a sequence at once: a pause ends whatever was being skipped.
void KeyDecoder::Flush(DecodedInput& out) {
  skip_ = Skip::kNone;
  Decode(out, true);
  skip_ = Skip::kNone;
}

// Ctrl+P stands for Ctrl+PrtSc and Ctrl+S for Ctrl+NumLock, the hot keys a legacy
// terminal cannot send. A key pressed as a stand-in is released as it too, even when
// Ctrl is let go first: otherwise the release of S would end the pause it started.
pc::KeyEvent KeyDecoder::WithSubstitutes(pc::KeyEvent e) {
  const int which = e.extended                   ? -1
                    : e.scan == pc::MakeCode::kP ? 0
                    : e.scan == pc::MakeCode::kS ? 1
                                                 : -1;
  if (which < 0) return e;
  bool& held = held_as_hot_key_[static_cast<std::size_t>(which)];
  const bool as_hot_key = e.mods.ctrl || (e.action == pc::KeyAction::kRelease && held);
  held = e.action != pc::KeyAction::kRelease && e.mods.ctrl;
  if (!as_hot_key) return e;
  e.scan = which == 0 ? pc::MakeCode::kPrtSc : pc::MakeCode::kNumLock;
  e.extended = which == 0;
  e.ch = 0;
  return e;
}

void KeyDecoder::Decode(DecodedInput& out, bool at_end) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    const Bytes rest = Bytes(pending_).subspan(pos);
    if (skip_ != Skip::kNone) {
      pos += SkipOverlong(rest);
      continue;
    }
    const Bytes window = rest.first(std::min(rest.size(), kMaxSequence));
    const Parsed parsed =
        ParseOne(window, {at_end && window.size() == rest.size(), kitty_, dialect_});
    if (parsed.match != Match::kComplete) {
      if (window.size() < kMaxSequence) break;  // wait for the rest
      // Longer than anything expected: drop it, whatever its end.
      const std::size_t kind = window[1] == kEscByte ? 2 : 1;
      skip_ = window[kind] == ']' || window[kind] == 'P' ? Skip::kToStringEnd : Skip::kToFinal;
      pos += window.size();
      continue;
    }
    if (parsed.key) out.keys.push_back(WithSubstitutes(*parsed.key));
    if (parsed.reply) {
      out.replies.push_back(*parsed.reply);
      if (parsed.reply->kind == TerminalReply::Kind::kKittyFlags) kitty_ = true;
    }
    pos += parsed.length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::size_t KeyDecoder::SkipOverlong(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  for (; i < bytes.size() && skip_ != Skip::kNone; ++i) {
    const std::uint8_t c = bytes[i];
    switch (skip_) {
      case Skip::kToFinal:
        if (c < 0x20) {  // not a sequence after all: the byte is a key
          skip_ = Skip::kNone;
          return i;
        }
        if (IsFinalByte(c)) skip_ = Skip::kNone;
        break;
      case Skip::kToStringEnd:
        if (c == kBell) skip_ = Skip::kNone;
        if (c == kEscByte) skip_ = Skip::kStringEscape;
        break;
      case Skip::kStringEscape:
        skip_ = Skip::kNone;
        if (c != '\\') return i;  // ESC began something new
        break;
      case Skip::kNone: break;
    }
  }
  return i;
}

}  // namespace common
