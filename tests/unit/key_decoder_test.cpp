/*
 * These tests feed terminal byte sequences to KeyDecoder and compare the PC key events and
 * terminal replies that come out. Most expectations sit in one table, which is replayed whole,
 * split at each position, byte by byte, and joined with other rows of the same family. The helper
 * Decode sets up a decoder for a TERM value, optionally announces the kitty protocol, feeds the
 * chunks and then flushes, so table rows describe the state after the Esc timeout. Tests that care
 * about what happens before the timeout drive Feed, HasPartial and Flush themselves. Events are
 * compared as text, through Describe.
 */
#include "common/key_decoder.hpp"
#include "terminal/session/terminal_families.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "key_events.hpp"

namespace common {
namespace {

using namespace std::string_literals;

// Keeps the table rows short; n is the number printed on the function key.
constexpr pc::MakeCode F(int n) { return pc::FunctionKeyCode(n); }

using key_events::Alt;
using key_events::Ctrl;
using key_events::Ext;
using key_events::Key;
using key_events::Release;
using key_events::Repeat;
using key_events::Shift;

// Every field, so that comparing descriptions compares events and failures read well.
std::string Describe(const std::vector<pc::KeyEvent>& keys) {
  // An empty list gives an empty string, which tests use to say that no key came out.
  std::ostringstream out;
  for (const pc::KeyEvent& k : keys) {
    // std::hex stays in force until std::dec, so both the scan code and the character are in hex:
    // a plain 'a' ends in "ch 0x61". A press adds no word for its action; only repeat and release
    // are spelled out.
    out << "[scan 0x" << std::hex << int(Byte(k.scan)) << (k.extended ? " ext" : "") << " ch 0x"
        << int(k.ch) << std::dec << (k.mods.shift ? " shift" : "") << (k.mods.ctrl ? " ctrl" : "")
        << (k.mods.alt ? " alt" : "")
        << (k.action == pc::KeyAction::kRepeat    ? " repeat"
            : k.action == pc::KeyAction::kRelease ? " release"
                                                  : "")
        << "]";
  }
  return out.str();
}

// Makes raw input readable in failure messages, where a real ESC could disturb the terminal
// showing them. The three bytes of cursor up become "ESC [A", and C3 A9 becomes "\xc3 \xa9 ".
std::string Printable(std::string_view bytes) {
  std::ostringstream out;
  for (const char c : bytes) {
    // Where char is signed, 0xC3 would be negative: it would pass the test for being below 0x20
    // and then print as a long sign-extended number.
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      out << "ESC ";
    } else if (b < 0x20 || b >= 0x7f) {
      // The cast to int makes the stream print a number; an unsigned char would be written as a
      // character.
      out << "\\x" << std::hex << int(b) << std::dec << ' ';
    } else {
      out << c;
    }
  }
  return out.str();
}

// The value does three jobs: it indexes kFamilyNames, picks the TERM value in TermOf, and decides
// in Keys whether the kitty reply is fed first. The order must therefore match kFamilyNames.
enum class Family {
  kXterm,
  kVt220Rxvt,
  kLinux,
  kSt,
  kRxvtUnicode,
  kTmux,
  kKitty,
  kControl,
  kAlt,
  kUtf8,
  kSubstitute,
  kSwallowed
};

// Indexed by the Family value, so a new family needs its name at the same position. The names also
// become part of the generated test names, where GoogleTest accepts only letters, digits and
// underscores.
constexpr std::string_view kFamilyNames[] = {"Xterm",       "Vt220Rxvt", "Linux",      "St",
                                             "RxvtUnicode", "Tmux",      "Kitty",      "Control",
                                             "Alt",         "Utf8",      "Substitute", "Swallowed"};

// The TERM each family's rows are decoded under: the three whose forms clash with other
// families' have their own; everything else runs as xterm.
std::string_view TermOf(Family family) {
  // The choice matters because the same bytes differ in meaning: ESC [ 23 ~ is F11 under xterm and
  // Shift+F1 under rxvt-unicode. A new family falls to the default and needs a case of its own
  // only if its sequences clash like this.
  switch (family) {
    case Family::kLinux: return "linux";
    case Family::kSt: return "st-256color";
    case Family::kRxvtUnicode: return "rxvt-unicode-256color";
    default: return "xterm-256color";
  }
}

// One row of the table: input bytes and the events expected once the timeout has passed. An empty
// key list is an expectation too, namely that the bytes produce nothing. The bytes are a
// std::string so that a row can hold a NUL, which must then be written with the s suffix, as in
// "\0"s, or the literal would end before it.
struct Case {
  Family family;
  std::string bytes;
  std::vector<pc::KeyEvent> keys;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the row in its messages,
// so it has to stay in the same namespace as Case.
void PrintTo(const Case& c, std::ostream* out) {
  *out << kFamilyNames[int(c.family)] << ": " << Printable(c.bytes);
}

// The kitty flags reply that tells the decoder the terminal speaks that protocol.
constexpr std::string_view kKittyReply = "\x1b[?1u";

// Feeds the chunks in turn, then lets the Esc timeout pass.
DecodedInput Decode(const std::vector<std::string_view>& chunks, bool kitty = false,
                    std::string_view term = "xterm-256color") {
  // One decoder sees the whole run, so whatever it keeps from one chunk is there for the next. The
  // timeout is simulated only once, by the Flush at the end; a chunk boundary by itself is just a
  // read that ended early.
  KeyDecoder decoder(terminal::KeyDialectForTerm(term));
  DecodedInput out;
  if (kitty) {
    // Only the replies are cleared afterwards, so the result holds just the replies caused by the
    // chunks. Keys are left alone: if the reply itself were taken for typing, the stray events
    // would show up in the comparison.
    decoder.Feed(kKittyReply, out);
    out.replies.clear();
  }
  for (std::string_view chunk : chunks) decoder.Feed(chunk, out);
  decoder.Flush(out);
  return out;
}

// Decodes chunks of a row in the setting its family needs. The chunks are passed apart from the
// row because the callers cut its bytes in different ways.
std::vector<pc::KeyEvent> Keys(const Case& c, const std::vector<std::string_view>& chunks) {
  return Decode(chunks, c.family == Family::kKitty, TermOf(c.family)).keys;
}

// Built on the first call and kept for the rest of the run, so the parameterized tests and the
// back-to-back test work from the same rows in the same order. A row's place in the list also
// becomes the number in its test name, so inserting a row renumbers the ones after it.
const std::vector<Case>& AllCases() {
  using enum Family;
  // The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, and Super or Meta 8.
  // In ESC [ 1;6 S, 6 - 1 = 5 = 4 + 1, hence Ctrl+Shift+F4; 9 leaves only bit 8, which has no PC
  // key, so the plain key is expected. Kitty adds 64 for Caps Lock and 128 for Num Lock, so 66 is
  // Caps Lock with Shift and 129 is Num Lock alone. After a colon in the same parameter comes the
  // event type: 2 is a repeat and 3 a release.
  static const std::vector<Case> cases = {
      // xterm and most emulators
      {kXterm, "\x1bOP", {Key(F(1))}},
      {kXterm, "\x1bOQ", {Key(F(2))}},
      {kXterm, "\x1bOR", {Key(F(3))}},
      {kXterm, "\x1bOS", {Key(F(4))}},
      {kXterm, "\x1b[15~", {Key(F(5))}},
      {kXterm, "\x1b[17~", {Key(F(6))}},
      {kXterm, "\x1b[18~", {Key(F(7))}},
      {kXterm, "\x1b[19~", {Key(F(8))}},
      {kXterm, "\x1b[20~", {Key(F(9))}},
      {kXterm, "\x1b[21~", {Key(F(10))}},
      {kXterm, "\x1b[23~", {Key(F(11))}},
      {kXterm, "\x1b[24~", {Key(F(12))}},
      {kXterm, "\x1b[A", {Ext(pc::MakeCode::kUp)}},
      {kXterm, "\x1b[B", {Ext(pc::MakeCode::kDown)}},
      {kXterm, "\x1b[C", {Ext(pc::MakeCode::kRight)}},
      {kXterm, "\x1b[D", {Ext(pc::MakeCode::kLeft)}},
      {kXterm, "\x1b[H", {Ext(pc::MakeCode::kHome)}},
      {kXterm, "\x1b[F", {Ext(pc::MakeCode::kEnd)}},
      {kXterm, "\x1bOA", {Ext(pc::MakeCode::kUp)}},
      {kXterm, "\x1bOD", {Ext(pc::MakeCode::kLeft)}},
      {kXterm, "\x1bOH", {Ext(pc::MakeCode::kHome)}},
      {kXterm, "\x1bOF", {Ext(pc::MakeCode::kEnd)}},
      {kXterm, "\x1b[2~", {Ext(pc::MakeCode::kIns)}},
      {kXterm, "\x1b[3~", {Ext(pc::MakeCode::kDel)}},
      {kXterm, "\x1b[5~", {Ext(pc::MakeCode::kPgUp)}},
      {kXterm, "\x1b[6~", {Ext(pc::MakeCode::kPgDn)}},
      {kXterm, "\x1b[1;2P", {Shift(Key(F(1)))}},
      {kXterm, "\x1b[1;5Q", {Ctrl(Key(F(2)))}},
      {kXterm, "\x1b[1;3R", {Alt(Key(F(3)))}},
      {kXterm, "\x1b[1;6S", {Ctrl(Shift(Key(F(4))))}},
      {kXterm, "\x1b[15;2~", {Shift(Key(F(5)))}},
      {kXterm, "\x1b[17;5~", {Ctrl(Key(F(6)))}},
      {kXterm, "\x1b[21;7~", {Ctrl(Alt(Key(F(10))))}},
      {kXterm, "\x1b[24;3~", {Alt(Key(F(12)))}},
      {kXterm, "\x1b[1;5A", {Ctrl(Ext(pc::MakeCode::kUp))}},
      {kXterm, "\x1b[1;2H", {Shift(Ext(pc::MakeCode::kHome))}},
      {kXterm, "\x1b[1;5F", {Ctrl(Ext(pc::MakeCode::kEnd))}},
      {kXterm, "\x1b[1;8D", {Ctrl(Alt(Shift(Ext(pc::MakeCode::kLeft))))}},
      {kXterm, "\x1b[1;9C", {Ext(pc::MakeCode::kRight)}},  // Meta: no PC key
      {kXterm, "\x1b[5;5~", {Ctrl(Ext(pc::MakeCode::kPgUp))}},
      {kXterm, "\x1b[3;2~", {Shift(Ext(pc::MakeCode::kDel))}},
      {kXterm, "\x1bO5P", {Ctrl(Key(F(1)))}},
      {kXterm, "\x1bO1;2Q", {Shift(Key(F(2)))}},
      {kXterm, "\x1b[Z", {Shift(Key(pc::MakeCode::kTab))}},
      {kXterm, "\x1b[E", {Key(pc::MakeCode::kPad5)}},
      {kXterm, "\x1bOE", {Key(pc::MakeCode::kPad5)}},
      {kXterm, "\x1bOM", {Ext(pc::MakeCode::kEnter, 13)}},
      {kXterm, "\x1bO5M", {Ctrl(Ext(pc::MakeCode::kEnter, 10))}},
      {kXterm, "\x1bOp", {Key(pc::MakeCode::kIns, '0')}},
      {kXterm, "\x1bOx", {Key(pc::MakeCode::kUp, '8')}},
      {kXterm, "\x1bOj", {Key(pc::MakeCode::kPadStar, '*')}},
      {kXterm, "\x1b[27;5;106~", {Ctrl(Key(pc::MakeCode::kJ, 10))}},
      {kXterm, "\x1b[27;2;13~", {Shift(Key(pc::MakeCode::kEnter, 13))}},
      {kXterm, "\x1b[27;5;9~", {Ctrl(Key(pc::MakeCode::kTab))}},  // Ctrl+Tab
      {kXterm, "\x1b[P", {Key(F(1))}},  // not the Linux console: CSI 1;1 P
      {kXterm, "\x1b[P\x1b[1;1P", {Key(F(1)), Key(F(1))}},

      // VT220 and rxvt
      {kVt220Rxvt, "\x1b[11~", {Key(F(1))}},
      {kVt220Rxvt, "\x1b[12~", {Key(F(2))}},
      {kVt220Rxvt, "\x1b[13~", {Key(F(3))}},
      {kVt220Rxvt, "\x1b[14~", {Key(F(4))}},
      {kVt220Rxvt, "\x1b[1~", {Ext(pc::MakeCode::kHome)}},
      {kVt220Rxvt, "\x1b[4~", {Ext(pc::MakeCode::kEnd)}},
      {kVt220Rxvt, "\x1b[7~", {Ext(pc::MakeCode::kHome)}},
      {kVt220Rxvt, "\x1b[8~", {Ext(pc::MakeCode::kEnd)}},
      {kVt220Rxvt, "\x1b[2$", {Shift(Ext(pc::MakeCode::kIns))}},
      {kVt220Rxvt, "\x1b[3^", {Ctrl(Ext(pc::MakeCode::kDel))}},
      {kVt220Rxvt, "\x1b[5@", {Ctrl(Shift(Ext(pc::MakeCode::kPgUp)))}},
      {kVt220Rxvt, "\x1b[7$", {Shift(Ext(pc::MakeCode::kHome))}},
      {kVt220Rxvt, "\x1b[11^", {Ctrl(Key(F(1)))}},
      {kVt220Rxvt, "\x1b[15@", {Ctrl(Shift(Key(F(5))))}},
      {kVt220Rxvt, "\x1b[25~", {Shift(Key(F(3)))}},
      {kVt220Rxvt, "\x1b[26~", {Shift(Key(F(4)))}},
      {kVt220Rxvt, "\x1b[28~", {Shift(Key(F(5)))}},
      {kVt220Rxvt, "\x1b[29~", {Shift(Key(F(6)))}},
      {kVt220Rxvt, "\x1b[31~", {Shift(Key(F(7)))}},
      {kVt220Rxvt, "\x1b[32~", {Shift(Key(F(8)))}},
      {kVt220Rxvt, "\x1b[33~", {Shift(Key(F(9)))}},
      {kVt220Rxvt, "\x1b[34~", {Shift(Key(F(10)))}},
      {kVt220Rxvt, "\x1b[a", {Shift(Ext(pc::MakeCode::kUp))}},
      {kVt220Rxvt, "\x1b[d", {Shift(Ext(pc::MakeCode::kLeft))}},
      {kVt220Rxvt, "\x1bOa", {Ctrl(Ext(pc::MakeCode::kUp))}},
      {kVt220Rxvt, "\x1bOc", {Ctrl(Ext(pc::MakeCode::kRight))}},

      // Linux console
      {kLinux, "\x1b[[A", {Key(F(1))}},
      {kLinux, "\x1b[[B", {Key(F(2))}},
      {kLinux, "\x1b[[C", {Key(F(3))}},
      {kLinux, "\x1b[[D", {Key(F(4))}},
      {kLinux, "\x1b[[E", {Key(F(5))}},
      {kLinux, "\x1b[G", {Key(pc::MakeCode::kPad5)}},
      {kLinux, "\x1b[P", {Key(pc::MakeCode::kPause)}},
      {kLinux,
       "\x1c",
       {Ctrl(Key(pc::MakeCode::kBackslash, 28))}},  // its Print Screen stays Ctrl+\ .
      {kLinux, "\x1b[23~", {Key(F(11))}},           // its Shift+F1 stays F11

      // st with keypad transmit off
      {kSt, "\x1b[P", {Ext(pc::MakeCode::kDel)}},
      {kSt, "\x1b[M", {Ctrl(Ext(pc::MakeCode::kDel))}},
      {kSt, "\x1b[2K", {Shift(Ext(pc::MakeCode::kDel))}},
      {kSt, "\x1b[4h", {Ext(pc::MakeCode::kIns)}},
      {kSt, "\x1b[4l", {Shift(Ext(pc::MakeCode::kIns))}},
      {kSt, "\x1b[L", {Ctrl(Ext(pc::MakeCode::kIns))}},
      {kSt, "\x1b[2J", {Shift(Ext(pc::MakeCode::kHome))}},
      {kSt, "\x1b[J", {Ctrl(Ext(pc::MakeCode::kEnd))}},
      {kSt, "\x1b[K", {Shift(Ext(pc::MakeCode::kEnd))}},
      {kSt, "\x1b[H", {Ext(pc::MakeCode::kHome)}},
      {kSt, "\x1b[4~", {Ext(pc::MakeCode::kEnd)}},
      {kSt, "\x1b[3~", {Ext(pc::MakeCode::kDel)}},  // with keypad transmit on
      {kSt, "\x1b[2~", {Ext(pc::MakeCode::kIns)}},
      {kSt, "\x1bOP", {Key(F(1))}},
      {kSt, "\x1b[1;2P", {Shift(Key(F(1)))}},
      {kSt, "\x1b[4;1h", {}},  // not a key of st's

      // rxvt-unicode
      {kRxvtUnicode, "\x1b[23~", {Shift(Key(F(1)))}},
      {kRxvtUnicode, "\x1b[24~", {Shift(Key(F(2)))}},
      {kRxvtUnicode, "\x1b[23^", {Ctrl(Shift(Key(F(1))))}},
      {kRxvtUnicode, "\x1b[25~", {Shift(Key(F(3)))}},
      {kRxvtUnicode, "\x1b[11~", {Key(F(1))}},
      {kRxvtUnicode, "\x1b[7~", {Ext(pc::MakeCode::kHome)}},
      {kRxvtUnicode, "\x1b[P", {Key(F(1))}},

      // tmux and screen
      {kTmux, "\x1b[1~", {Ext(pc::MakeCode::kHome)}},
      {kTmux, "\x1b[4~", {Ext(pc::MakeCode::kEnd)}},
      {kTmux, "\x1bOP", {Key(F(1))}},
      {kTmux, "\x1b[24~", {Key(F(12))}},
      {kTmux, "\x1b[1;5D", {Ctrl(Ext(pc::MakeCode::kLeft))}},
      {kTmux, "\x1b[1;3A", {Alt(Ext(pc::MakeCode::kUp))}},
      {kTmux, "\x1b[6;5~", {Ctrl(Ext(pc::MakeCode::kPgDn))}},

      // kitty keyboard protocol (the decoder has seen the kitty reply)
      {kKitty, "\x1b[27u", {Key(pc::MakeCode::kEsc, 27)}},
      {kKitty, "\x1b[13u", {Key(pc::MakeCode::kEnter, 13)}},
      {kKitty, "\x1b[13;5u", {Ctrl(Key(pc::MakeCode::kEnter, 10))}},
      {kKitty, "\x1b[9u", {Key(pc::MakeCode::kTab, 9)}},
      {kKitty, "\x1b[9;2u", {Shift(Key(pc::MakeCode::kTab))}},
      {kKitty, "\x1b[9;5u", {Ctrl(Key(pc::MakeCode::kTab))}},
      {kKitty, "\x1b[9;3u", {Alt(Key(pc::MakeCode::kTab, 9))}},
      {kKitty, "\x1b[127u", {Key(pc::MakeCode::kBackspace, 8)}},
      {kKitty, "\x1b[97u", {Key(pc::MakeCode::kA, 'a')}},
      {kKitty, "\x1b[97;2u", {Shift(Key(pc::MakeCode::kA, 'A'))}},
      {kKitty, "\x1b[97:65;2u", {Shift(Key(pc::MakeCode::kA, 'A'))}},
      {kKitty, "\x1b[49;2u", {Shift(Key(pc::MakeCode::k1, '!'))}},
      {kKitty, "\x1b[97;;97u", {Key(pc::MakeCode::kA, 'a')}},
      {kKitty, "\x1b[97;65u", {Key(pc::MakeCode::kA, 'A')}},         // Caps Lock
      {kKitty, "\x1b[97;66u", {Shift(Key(pc::MakeCode::kA, 'a'))}},  // Caps Lock and Shift
      {kKitty, "\x1b[99;5u", {Ctrl(Key(pc::MakeCode::kC, 3))}},
      {kKitty, "\x1b[99;7u", {Ctrl(Alt(Key(pc::MakeCode::kC, 3)))}},
      {kKitty, "\x1b[97;1:2u", {Repeat(Key(pc::MakeCode::kA, 'a'))}},
      {kKitty, "\x1b[97;1:3u", {Release(Key(pc::MakeCode::kA, 'a'))}},
      {kKitty, "\x1b[122::121u", {Key(pc::MakeCode::kY, 'z')}},            // a German keyboard's Z
      {kKitty, "\x1b[252::91u", {Key(pc::MakeCode::kLeftBracket, 0x81)}},  // and its u-umlaut
      {kKitty, "\x1b[P", {Key(F(1))}},
      {kKitty, "\x1b[1;1:3P", {Release(Key(F(1)))}},
      {kKitty, "\x1b[1;2:2Q", {Repeat(Shift(Key(F(2))))}},
      {kKitty, "\x1b[13~", {Key(F(3))}},
      {kKitty, "\x1b[13;5~", {Ctrl(Key(F(3)))}},
      {kKitty, "\x1b[15;1:3~", {Release(Key(F(5)))}},
      {kKitty, "\x1b[A", {Ext(pc::MakeCode::kUp)}},
      {kKitty, "\x1b[1;1:3A", {Release(Ext(pc::MakeCode::kUp))}},
      {kKitty, "\x1b[3;1:3~", {Release(Ext(pc::MakeCode::kDel))}},
      {kKitty, "\x1b[57358u", {Key(pc::MakeCode::kCapsLock)}},
      {kKitty, "\x1b[57358;65:3u", {Release(Key(pc::MakeCode::kCapsLock))}},
      {kKitty, "\x1b[57359;5u", {Ctrl(Key(pc::MakeCode::kScrollLock))}},
      {kKitty, "\x1b[57360;5u", {Ctrl(Key(pc::MakeCode::kNumLock))}},
      {kKitty, "\x1b[57361;5u", {Ctrl(Ext(pc::MakeCode::kPrtSc))}},
      {kKitty, "\x1b[57362u", {Key(pc::MakeCode::kPause)}},
      {kKitty, "\x1b[57363u", {}},                                 // Menu
      {kKitty, "\x1b[57376u", {}},                                 // F13
      {kKitty, "\x1b[57407;129u", {Key(pc::MakeCode::kUp, '8')}},  // Num Lock on
      {kKitty, "\x1b[57407u", {Key(pc::MakeCode::kUp)}},
      {kKitty, "\x1b[57407;130u", {Shift(Key(pc::MakeCode::kUp))}},
      {kKitty, "\x1b[57399;129u", {Key(pc::MakeCode::kIns, '0')}},
      {kKitty, "\x1b[57403;129;52u", {Key(pc::MakeCode::kLeft, '4')}},
      {kKitty, "\x1b[57404u", {Key(pc::MakeCode::kPad5)}},
      {kKitty, "\x1b[57409;129u", {Key(pc::MakeCode::kDel, '.')}},
      {kKitty, "\x1b[57409u", {Key(pc::MakeCode::kDel)}},
      {kKitty, "\x1b[57410u", {Ext(pc::MakeCode::kSlash, '/')}},
      {kKitty, "\x1b[57411u", {Key(pc::MakeCode::kPadStar, '*')}},
      {kKitty, "\x1b[57412u", {Key(pc::MakeCode::kPadMinus, '-')}},
      {kKitty, "\x1b[57413u", {Key(pc::MakeCode::kPadPlus, '+')}},
      {kKitty, "\x1b[57414u", {Ext(pc::MakeCode::kEnter, 13)}},
      {kKitty, "\x1b[57414;5u", {Ctrl(Ext(pc::MakeCode::kEnter, 10))}},
      {kKitty, "\x1b[57417;5u", {Ctrl(Key(pc::MakeCode::kLeft))}},
      {kKitty, "\x1b[57419u", {Key(pc::MakeCode::kUp)}},
      {kKitty, "\x1b[57420;1:3u", {Release(Key(pc::MakeCode::kDown))}},
      {kKitty, "\x1b[57421u", {Key(pc::MakeCode::kPgUp)}},
      {kKitty, "\x1b[57424u", {Key(pc::MakeCode::kEnd)}},
      {kKitty, "\x1b[57425u", {Key(pc::MakeCode::kIns)}},
      {kKitty, "\x1b[57426u", {Key(pc::MakeCode::kDel)}},
      {kKitty, "\x1b[57441;2u", {Shift(Key(pc::MakeCode::kLeftShift))}},
      {kKitty, "\x1b[57441;1:3u", {Release(Key(pc::MakeCode::kLeftShift))}},
      {kKitty, "\x1b[57447;2u", {Shift(Key(pc::MakeCode::kRightShift))}},
      {kKitty, "\x1b[57442;5u", {Ctrl(Key(pc::MakeCode::kCtrl))}},
      {kKitty, "\x1b[57448;5:2u", {Repeat(Ctrl(Ext(pc::MakeCode::kCtrl)))}},
      {kKitty, "\x1b[57443;3u", {Alt(Key(pc::MakeCode::kAlt))}},
      {kKitty, "\x1b[57449;1:3u", {Release(Ext(pc::MakeCode::kAlt))}},
      {kKitty, "\x1b[57444;9u", {}},  // Super
      {kKitty, "\x1b[112;5u", {Ctrl(Ext(pc::MakeCode::kPrtSc))}},
      {kKitty, "\x1b[115;5u", {Ctrl(Key(pc::MakeCode::kNumLock))}},
      {kKitty, "\x1b[112;5:3u", {Release(Ctrl(Ext(pc::MakeCode::kPrtSc)))}},

      // control characters and plain ASCII
      {kControl, "\r", {Key(pc::MakeCode::kEnter, 13)}},
      {kControl, "\t", {Key(pc::MakeCode::kTab, 9)}},
      {kControl, "\x7f", {Key(pc::MakeCode::kBackspace, 8)}},
      {kControl, "\x08", {Key(pc::MakeCode::kBackspace, 8)}},
      {kControl, "\n", {Ctrl(Key(pc::MakeCode::kJ, 10))}},
      {kControl, "\x01", {Ctrl(Key(pc::MakeCode::kA, 1))}},
      {kControl, "\x03", {Ctrl(Key(pc::MakeCode::kC, 3))}},
      {kControl, "\x02", {Ctrl(Key(pc::MakeCode::kB, 2))}},
      {kControl, "\x1a", {Ctrl(Key(pc::MakeCode::kZ, 26))}},
      {kControl, "\0"s, {Ctrl(Key(pc::MakeCode::k2, 0))}},
      {kControl, "\x1d", {Ctrl(Key(pc::MakeCode::kRightBracket, 29))}},
      {kControl, "\x1e", {Ctrl(Key(pc::MakeCode::k6, 30))}},
      {kControl, "\x1f", {Ctrl(Key(pc::MakeCode::kMinus, 31))}},
      {kControl, "a", {Key(pc::MakeCode::kA, 'a')}},
      {kControl, "A", {Shift(Key(pc::MakeCode::kA, 'A'))}},
      {kControl, "1", {Key(pc::MakeCode::k1, '1')}},
      {kControl, "!", {Shift(Key(pc::MakeCode::k1, '!'))}},
      {kControl, " ", {Key(pc::MakeCode::kSpace, ' ')}},
      {kControl, "~", {Shift(Key(pc::MakeCode::kBackquote, '~'))}},
      {kControl, "?", {Shift(Key(pc::MakeCode::kSlash, '?'))}},
      {kControl, "\"", {Shift(Key(pc::MakeCode::kQuote, '"'))}},
      {kControl, "{", {Shift(Key(pc::MakeCode::kLeftBracket, '{'))}},
      {kControl, "m", {Key(pc::MakeCode::kM, 'm')}},
      {kControl,
       "Yn\r",
       {Shift(Key(pc::MakeCode::kY, 'Y')), Key(pc::MakeCode::kN, 'n'),
        Key(pc::MakeCode::kEnter, 13)}},

      // Alt as an ESC prefix, and what ESC alone means at the timeout
      {kAlt, "\x1bx", {Alt(Key(pc::MakeCode::kX, 'x'))}},
      {kAlt, "\x1bX", {Alt(Shift(Key(pc::MakeCode::kX, 'X')))}},
      {kAlt,
       "\x1b"
       "1",
       {Alt(Key(pc::MakeCode::k1, '1'))}},
      {kAlt, "\x1b\r", {Alt(Key(pc::MakeCode::kEnter, 13))}},
      {kAlt, "\x1b\x7f", {Alt(Key(pc::MakeCode::kBackspace, 8))}},
      {kAlt, "\x1b\x01", {Alt(Ctrl(Key(pc::MakeCode::kA, 1)))}},
      {kAlt, "\x1b\xc3\xa9", {Alt(Key(pc::MakeCode::kNone, 0x82))}},
      {kAlt, "\x1b\x1b[A", {Alt(Ext(pc::MakeCode::kUp))}},
      {kAlt, "\x1b\x1bOP", {Alt(Key(F(1)))}},
      {kAlt, "\x1b\x1b[1;5C", {Alt(Ctrl(Ext(pc::MakeCode::kRight)))}},
      {kAlt, "\x1b\x1b[15~", {Alt(Key(F(5)))}},
      {kAlt, "\x1b\x1b", {Alt(Key(pc::MakeCode::kEsc, 27))}},
      {kAlt,
       "\x1b\x1b\x1b",
       {Alt(Key(pc::MakeCode::kEsc, 27)), Key(pc::MakeCode::kEsc, 27)}},  // one Alt only
      {kAlt, "\x1b", {Key(pc::MakeCode::kEsc, 27)}},
      {kAlt, "\x1b[", {Alt(Key(pc::MakeCode::kLeftBracket, '['))}},
      {kAlt, "\x1bO", {Alt(Shift(Key(pc::MakeCode::kO, 'O')))}},
      {kAlt, "\x1bP", {Alt(Shift(Key(pc::MakeCode::kP, 'P')))}},
      {kAlt, "\x1bO\r", {Alt(Shift(Key(pc::MakeCode::kO, 'O'))), Key(pc::MakeCode::kEnter, 13)}},
      {kAlt,
       "\x1b]\r",
       {Alt(Key(pc::MakeCode::kRightBracket, ']')), Key(pc::MakeCode::kEnter, 13)}},
      {kAlt,
       "\x1b[\x7f",
       {Alt(Key(pc::MakeCode::kLeftBracket, '[')), Key(pc::MakeCode::kBackspace, 8)}},
      {kAlt, "\x1b[1;5", {}},                               // a sequence cut short by the timeout
      {kAlt, "\x1b\t", {Alt(Key(pc::MakeCode::kTab, 9))}},  // Alt+Tab

      // typed UTF-8
      {kUtf8, "\xc3\xa9", {Key(pc::MakeCode::kNone, 0x82)}},
      {kUtf8, "\xc3\xb1", {Key(pc::MakeCode::kNone, 0xA4)}},
      {kUtf8, "\xc2\xa3", {Key(pc::MakeCode::kNone, 0x9C)}},
      {kUtf8, "\xe2\x98\xba", {Key(pc::MakeCode::kNone, 0x01)}},
      {kUtf8, "\xe2\x95\x94", {Key(pc::MakeCode::kNone, 0xC9)}},
      {kUtf8,
       "a\xe2\x82\xac"
       "b",
       {Key(pc::MakeCode::kA, 'a'), Key(pc::MakeCode::kB, 'b')}},  // the euro: no PC glyph
      {kUtf8, "\xf0\x9f\x98\x80", {}},
      {kUtf8, "\xff\xfe", {}},
      {kUtf8, "\xc3x", {Key(pc::MakeCode::kX, 'x')}},
      {kUtf8,
       "\xe2\x82"
       "a",
       {Key(pc::MakeCode::kA, 'a')}},
      {kUtf8, "\xc0\xaf", {}},      // over-long '/'
      {kUtf8, "\xed\xa0\x80", {}},  // a surrogate
      {kUtf8, "\xc3", {}},          // cut short at the timeout

      // the documented stand-ins for hot keys a terminal cannot report
      {kSubstitute, "\x10", {Ctrl(Ext(pc::MakeCode::kPrtSc))}},
      {kSubstitute, "\x13", {Ctrl(Key(pc::MakeCode::kNumLock))}},
      {kSubstitute, "\x1b\x13", {Alt(Ctrl(Key(pc::MakeCode::kNumLock)))}},

      // sequences that are not keys: dropped whole, keys around them kept
      {kSwallowed, "\x1b[I", {}},
      {kSwallowed, "\x1b[O", {}},
      {kSwallowed,
       "\x1b[200~hi\x1b[201~",
       {Key(pc::MakeCode::kH, 'h'), Key(pc::MakeCode::kI, 'i')}},
      {kSwallowed, "\x1b]11;rgb:1a1a/1a1a/1a1a\x07x", {Key(pc::MakeCode::kX, 'x')}},
      {kSwallowed, "\x1b]10;rgb:ffff/ffff/ffff\x1b\\x", {Key(pc::MakeCode::kX, 'x')}},
      {kSwallowed, "\x1bP>|term(1.0)\x1b\\x", {Key(pc::MakeCode::kX, 'x')}},
      {kSwallowed, "\x1b[?62;22cx", {Key(pc::MakeCode::kX, 'x')}},
      {kSwallowed, "\x1b[?1ux", {Key(pc::MakeCode::kX, 'x')}},
      {kSwallowed, "\x1b[>1;4000;0c", {}},
      {kSwallowed, "\x1b[5;10R", {}},  // a position report
      {kSwallowed, "\x1b[<0;10;5M", {}},
      {kSwallowed, "\x1b[?2026;2$y", {}},
      {kSwallowed, "\x1b[4;1$yx", {Key(pc::MakeCode::kX, 'x')}},
      {kSwallowed, "\x1b[16~", {}},
      {kSwallowed, "\x1b[99X", {}},
      {kSwallowed, "\x1b[[Z", {}},
      {kSwallowed, "\x1b[1;2;3A", {}},
      {kSwallowed, "\x1bOl", {}},
  };
  return cases;
}

// Holds no state of its own; each row of AllCases becomes a separate instance of each TEST_P
// below, so one broken row does not hide the others.
class KeyDecoderTableTest : public testing::TestWithParam<Case> {};

// The simplest delivery, all bytes in a single Feed. The flush in Decode still follows, which is
// why rows such as a lone ESC or ESC [ can be listed with the key they stand for at the timeout.
TEST_P(KeyDecoderTableTest, DecodesInOneRead) {
  const Case& c = GetParam();
  EXPECT_EQ(Describe(Keys(c, {c.bytes})), Describe(c.keys)) << Printable(c.bytes);
}

// A terminal's output may be cut at any byte by the reading side. The decoder must hold an
// unfinished sequence between calls: if it gave up at the end of a chunk, ESC followed by [A would
// turn into Esc, [ and A instead of cursor up.
TEST_P(KeyDecoderTableTest, DecodesTheSameWhereverTheReadSplits) {
  const Case& c = GetParam();
  const std::string_view bytes = c.bytes;
  // Both halves are non-empty here. A one-byte row skips this loop and is covered by the
  // byte-by-byte run below.
  for (std::size_t at = 1; at < bytes.size(); ++at) {
    EXPECT_EQ(Describe(Keys(c, {bytes.substr(0, at), bytes.substr(at)})), Describe(c.keys))
        << Printable(c.bytes) << " split at " << at;
  }
  // The views point into the row's own string, which outlives the decoding.
  std::vector<std::string_view> single_bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) single_bytes.push_back(bytes.substr(i, 1));
  EXPECT_EQ(Describe(Keys(c, single_bytes)), Describe(c.keys))
      << Printable(c.bytes) << " byte by byte";
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, KeyDecoderTableTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& test) {
                           // Names must be unique within the suite, and a family has many rows, so
                           // the row's index is appended. The index counts through the whole
                           // table, not within the family: the first row is Xterm_0.
                           return std::string(kFamilyNames[int(test.param.family)]) + "_" +
                                  std::to_string(test.index);
                         });

// A whole family in one read: no parser takes bytes of the next key.
TEST(KeyDecoderTest, BackToBackKeysOfAFamilyDecodeInOrder) {
  // kAlt is not in this list. Rows such as ESC [ take their meaning there from the timeout, which
  // cannot fall between two keys of a single read.
  for (const Family family : {Family::kXterm, Family::kVt220Rxvt, Family::kLinux, Family::kSt,
                              Family::kRxvtUnicode, Family::kTmux, Family::kKitty, Family::kControl,
                              Family::kUtf8, Family::kSubstitute, Family::kSwallowed}) {
    std::string all;
    std::vector<pc::KeyEvent> expected;
    for (const Case& c : AllCases()) {
      if (c.family != family) continue;
      // A trial run that only asks whether the row leaves something pending; its keys are thrown
      // away. A pending row would run together with the first bytes of the row after it, so the
      // joined input would no longer mean the sum of its rows.
      KeyDecoder alone;
      DecodedInput ignored;
      alone.Feed(c.bytes, ignored);
      if (alone.HasPartial()) continue;  // needs the timeout to be complete
      all += c.bytes;
      // Grows in step with the joined bytes, so the expected events are in the order of the input.
      expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    // The family's TERM and kitty setting apply to the whole run. Rows that produce no events
    // still matter, because they must not swallow or damage the key that follows them.
    EXPECT_EQ(Describe(Decode({all}, family == Family::kKitty, TermOf(family)).keys),
              Describe(expected))
        << kFamilyNames[int(family)];
  }
}

// ESC may be the Esc key or the start of a longer sequence, and at this point nothing can tell
// which. HasPartial reports that state, and Flush settles it as the Esc key and leaves nothing
// pending.
TEST(KeyDecoderTest, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  DecodedInput out;
  decoder.Feed("\x1b", out);
  EXPECT_TRUE(out.keys.empty());
  EXPECT_TRUE(decoder.HasPartial());
  decoder.Flush(out);
  EXPECT_EQ(Describe(out.keys), Describe({Key(pc::MakeCode::kEsc, 27)}));
  EXPECT_FALSE(decoder.HasPartial());
}

// The same two bytes give one event or two depending only on whether Flush ran between them. Chunk
// boundaries do not count: ESC and x arrive in separate Feed calls both times.
TEST(KeyDecoderTest, EscThenKeyIsAltUnlessTheTimeoutCameBetween) {
  KeyDecoder decoder;
  DecodedInput out;
  decoder.Feed("\x1b", out);
  decoder.Feed("x", out);
  EXPECT_EQ(Describe(out.keys), Describe({Alt(Key(pc::MakeCode::kX, 'x'))}));

  // Feed adds to the lists it is given, so the first result has to be removed. The decoder itself
  // is kept on purpose, which also shows that the Alt from the first half does not linger.
  out.keys.clear();
  decoder.Feed("\x1b", out);
  decoder.Flush(out);
  decoder.Feed("x", out);
  EXPECT_EQ(Describe(out.keys),
            Describe({Key(pc::MakeCode::kEsc, 27), Key(pc::MakeCode::kX, 'x')}));
}

TEST(KeyDecoderTest, CompleteInputKeepsNothing) {
  KeyDecoder decoder;
  DecodedInput out;
  // Four keys of different forms: a plain letter, a CSI sequence, an SS3 sequence and a two-byte
  // UTF-8 character. Each one ends at its own last byte, so no timeout is needed to finish any of
  // them.
  decoder.Feed("a\x1b[A\x1bOP\xc3\xa9", out);
  EXPECT_EQ(out.keys.size(), 4u);
  EXPECT_FALSE(decoder.HasPartial());
  // Cut in the middle of the parameters: the modifier and the final letter are still to come.
  // Together with the next chunk it reads ESC [ 1;5 A, and 5 - 1 = 4 is Ctrl.
  decoder.Feed("\x1b[1;", out);
  EXPECT_TRUE(decoder.HasPartial());
  decoder.Feed("5A", out);
  EXPECT_FALSE(decoder.HasPartial());
  // The first four keys are still in the list, so only the last one is compared.
  EXPECT_EQ(Describe({out.keys.back()}), Describe({Ctrl(Ext(pc::MakeCode::kUp))}));
}

// Terminals send Ctrl with a letter as the letter's place in the alphabet, so c gives byte 3. The
// expected scan code is taken from decoding the plain letter, which ties the two paths together
// without a second layout table here.
TEST(KeyDecoderTest, EveryCtrlLetterByteIsThatLetterWithCtrl) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const auto byte = static_cast<std::uint8_t>(letter - 'a' + 1);
    const pc::KeyEvent plain = Decode({std::string(1, letter)}).keys.at(0);
    const std::vector<pc::KeyEvent> keys = Decode({std::string(1, static_cast<char>(byte))}).keys;
    // Placed before the exceptions, so those bytes too must give exactly one event. Ctrl+J is not
    // among the exceptions: byte 10 stays Ctrl+J, and only byte 13 is Enter.
    ASSERT_EQ(keys.size(), 1u) << letter;
    // Tab, Backspace and Enter are keys of their own; P and S stand for hot keys.
    if (letter == 'i' || letter == 'h' || letter == 'm' || letter == 'p' || letter == 's') continue;
    EXPECT_EQ(Describe(keys), Describe({Ctrl(Key(plain.scan, byte))})) << letter;
  }
}

TEST(KeyDecoderTest, EveryPrintableByteTypesItselfOnARealKey) {
  // Ends at 0x7E, because 0x7F is decoded as Backspace and not as a character.
  for (int c = 0x20; c < 0x7f; ++c) {
    const std::vector<pc::KeyEvent> keys = Decode({std::string(1, static_cast<char>(c))}).keys;
    ASSERT_EQ(keys.size(), 1u) << c;
    EXPECT_EQ(keys[0].ch, c);
    // kNone is what characters without a known key get, such as the é in the table. Printable
    // ASCII must name a key, for programs that look at scan codes.
    EXPECT_NE(keys[0].scan, pc::MakeCode::kNone) << char(c);
    // Shift is not checked here, since capitals and symbols such as '!' rightly carry it.
    EXPECT_FALSE(keys[0].mods.ctrl || keys[0].mods.alt || keys[0].extended) << char(c);
  }
  for (char upper = 'A'; upper <= 'Z'; ++upper) {
    const pc::KeyEvent shifted = Decode({std::string(1, upper)}).keys.at(0);
    // ASCII lowercase lies 32 above uppercase: 'A' is 65 and 'a' is 97. Both cases must come from
    // one physical key and differ in Shift.
    const pc::KeyEvent plain = Decode({std::string(1, static_cast<char>(upper + 32))}).keys.at(0);
    EXPECT_EQ(shifted.scan, plain.scan) << upper;
    EXPECT_TRUE(shifted.mods.shift && !plain.mods.shift) << upper;
  }
}

TEST(KeyDecoderTest, CsiPIsPauseUntilTheTerminalSpeaksKitty) {
  // Starts in the dialect where ESC [ P means Pause. The reply then has to override the dialect
  // within the same decoder, because kitty sends these bytes for F1. Both results land in one
  // list, so the comparison also checks their order.
  KeyDecoder decoder(KeyDialect::kLinuxConsole);
  DecodedInput out;
  decoder.Feed("\x1b[P", out);
  decoder.Feed(kKittyReply, out);
  decoder.Feed("\x1b[P", out);
  EXPECT_EQ(Describe(out.keys), Describe({Key(pc::MakeCode::kPause), Key(F(1))}));
}

// Ctrl+S stands for Ctrl+NumLock. If Ctrl is let go first, S's own release must still
// be the release of that hot key, or it would end the pause it has just started.
TEST(KeyDecoderTest, AStandInKeyIsReleasedAsTheHotKeyItStoodFor) {
  // The five chunks are Ctrl+S pressed, Ctrl released, S released without Ctrl, S pressed and S
  // released. Code 115 is 's', 57442 is the left Ctrl key, and ":3" marks a release. The third
  // chunk alone looks like a plain S, so the decoder has to remember what the press was turned
  // into.
  const DecodedInput out =
      Decode({"\x1b[115;5u", "\x1b[57442;1:3u", "\x1b[115;1:3u", "\x1b[115u", "\x1b[115;1:3u"},
             /*kitty=*/true);
  // The indexes below depend on each chunk giving exactly one event. Event 1, the release of Ctrl,
  // is not looked at further.
  ASSERT_EQ(out.keys.size(), 5u);
  EXPECT_EQ(out.keys[0].scan, pc::MakeCode::kNumLock);
  EXPECT_EQ(out.keys[2].scan, pc::MakeCode::kNumLock);
  EXPECT_EQ(out.keys[2].action, pc::KeyAction::kRelease);
  // A plain S afterwards is S again, pressed and released.
  EXPECT_EQ(out.keys[3].ch, 's');
  EXPECT_EQ(out.keys[4].scan, pc::MakeCode::kS);
}

// Which TERM values select which forms: only the families whose sequences clash.
TEST(KeyDecoderTest, TermSelectsTheDialect) {
  // The near misses show how exact the match must be. "st52" begins like st but is another
  // terminal, and "screen.linux" merely contains "linux"; both stay common. A suffix after a
  // hyphen, as in "linux-16color", keeps the family, and an empty TERM falls back to the common
  // forms.
  const std::pair<std::string_view, KeyDialect> cases[] = {
      {"linux", KeyDialect::kLinuxConsole},
      {"linux-16color", KeyDialect::kLinuxConsole},
      {"st", KeyDialect::kSt},
      {"st-256color", KeyDialect::kSt},
      {"stterm-256color", KeyDialect::kSt},
      {"st52", KeyDialect::kCommon},
      {"rxvt", KeyDialect::kRxvt},
      {"rxvt-unicode-256color", KeyDialect::kRxvt},
      {"Eterm", KeyDialect::kRxvt},
      {"Eterm-color", KeyDialect::kRxvt},
      {"xterm-256color", KeyDialect::kCommon},
      {"screen.linux", KeyDialect::kCommon},
      {"tmux-256color", KeyDialect::kCommon},
      {"", KeyDialect::kCommon},
  };
  for (const auto& [term, dialect] : cases)
    EXPECT_EQ(terminal::KeyDialectForTerm(term), dialect) << term;
}

// The clashing sequences under each dialect.
TEST(KeyDecoderTest, ClashingSequencesFollowTheDialect) {
  // Pairs one sequence with one TERM value and the single key it must give there.
  struct Clash {
    std::string_view bytes;
    std::string_view term;
    pc::KeyEvent key;
  };
  // ESC [ P alone has three meanings here: F1, Pause and Del. The rows with 23 and 24 show that
  // only rxvt reads them as shifted function keys, while the others give F11 and F12.
  const Clash clashes[] = {
      {"\x1b[P", "xterm-256color", Key(F(1))},
      {"\x1b[P", "linux", Key(pc::MakeCode::kPause)},
      {"\x1b[P", "st-256color", Ext(pc::MakeCode::kDel)},
      {"\x1b[P", "rxvt-unicode", Key(F(1))},
      {"\x1b[23~", "xterm-256color", Key(F(11))},
      {"\x1b[24~", "linux", Key(F(12))},
      {"\x1b[23~", "rxvt-unicode-256color", Shift(Key(F(1)))},
      {"\x1b[24~", "st-256color", Key(F(12))},
  };
  for (const Clash& c : clashes) {
    // The kitty reply is left out, because it would change what ESC [ P means and hide the effect
    // of TERM.
    EXPECT_EQ(Describe(Decode({c.bytes}, false, c.term).keys), Describe({c.key}))
        << Printable(c.bytes) << " under " << c.term;
  }
  // Decoded under the default xterm value, these must give nothing at all. They are dropped whole;
  // a leftover 'h' or 'K' would look like typing.
  for (const std::string_view st_only : {"\x1b[4h", "\x1b[M", "\x1b[2K", "\x1b[J"}) {
    EXPECT_EQ(Describe(Decode({st_only}).keys), "") << Printable(st_only) << " is no xterm key";
  }
}

// Lists the replies expected in order, each with its kind and value. The value counts only for the
// kitty flags; for device attributes the 0 merely fills the pair.
struct ReplyCase {
  std::string bytes;
  std::vector<std::pair<TerminalReply::Kind, int>> replies;
};

TEST(KeyDecoderTest, RepliesAreReportedApartFromKeys) {
  using Kind = TerminalReply::Kind;
  // The row with two replies in one string checks that the first ends where the second begins and
  // that both are reported in order.
  const ReplyCase cases[] = {
      {"\x1b[?1u", {{Kind::kKittyFlags, 1}}},
      {"\x1b[?0u", {{Kind::kKittyFlags, 0}}},
      {"\x1b[?31u", {{Kind::kKittyFlags, 31}}},
      {"\x1b[?62;22c", {{Kind::kDeviceAttributes, 0}}},
      {"\x1b[?1;2c", {{Kind::kDeviceAttributes, 0}}},
      {"\x1b[?15u\x1b[?65;4;1c", {{Kind::kKittyFlags, 15}, {Kind::kDeviceAttributes, 0}}},
      {"\x1b[>1;4000;0c", {}},  // the secondary attributes are not asked for
  };
  for (const ReplyCase& c : cases) {
    // Starts at 0, so the first chunk is empty and the second holds everything. That covers the
    // unsplit read in the same loop, and also an empty Feed, which must change nothing.
    for (std::size_t at = 0; at < c.bytes.size(); ++at) {
      const std::string_view bytes = c.bytes;
      const DecodedInput out = Decode({bytes.substr(0, at), bytes.substr(at)});
      EXPECT_TRUE(out.keys.empty()) << Printable(c.bytes);
      // Stops the test on a wrong count, since the loop below indexes both lists together.
      ASSERT_EQ(out.replies.size(), c.replies.size()) << Printable(c.bytes);
      for (std::size_t i = 0; i < c.replies.size(); ++i) {
        EXPECT_EQ(out.replies[i].kind, c.replies[i].first) << Printable(c.bytes);
        if (c.replies[i].first == Kind::kKittyFlags) {
          EXPECT_EQ(out.replies[i].value, c.replies[i].second) << Printable(c.bytes);
        }
      }
    }
  }
}

TEST(KeyDecoderTest, OverlongSequencesAreDroppedWhole) {
  const std::string cases[] = {
      "\x1b[" + std::string(200, '1') + "~",      "\x1b[?" + std::string(100, ';') + "u",
      "\x1bO" + std::string(100, '5') + "P",      "\x1b]" + std::string(300, 'a') + "\x07",
      "\x1b]" + std::string(300, 'a') + "\x1b\\", "\x1bP" + std::string(300, 'q') + "\x1b\\",
      "\x1b\x1b[" + std::string(100, '2') + "A",
  };
  for (const std::string& sequence : cases) {
    // The letters on both sides prove the extent of the drop. If it stopped early, the rest of the
    // sequence would appear as typed digits or letters; if it ran too far, the 'b' would be
    // missing.
    const std::string bytes = "a" + sequence + "b";
    const std::vector<pc::KeyEvent> expected = {Key(pc::MakeCode::kA, 'a'),
                                                Key(pc::MakeCode::kB, 'b')};
    EXPECT_EQ(Describe(Decode({bytes}).keys), Describe(expected)) << Printable(bytes);
    // Dropping has to carry on across reads, as each call to Feed now brings a single byte from
    // the middle of the sequence.
    std::vector<std::string_view> single_bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      single_bytes.push_back(std::string_view(bytes).substr(i, 1));
    }
    EXPECT_EQ(Describe(Decode(single_bytes).keys), Describe(expected)) << Printable(bytes);
  }
}

TEST(KeyDecoderTest, TheTimeoutEndsAnUnterminatedOverlongSequence) {
  KeyDecoder decoder;
  DecodedInput out;
  decoder.Feed("\x1b]" + std::string(500, 'a'), out);
  EXPECT_TRUE(decoder.HasPartial());
  decoder.Flush(out);
  EXPECT_FALSE(decoder.HasPartial());
  decoder.Feed("x", out);
  // The list is exactly one x. So neither the long run of 'a' nor the ESC ] at its start became
  // keys, unlike the short ESC ] in the table, which gives Alt+].
  EXPECT_EQ(Describe(out.keys), Describe({Key(pc::MakeCode::kX, 'x')}));
}

// Noise made mostly of the bytes sequences are built from: whatever it holds and
// however it is split, decoding never fails and gives the same events.
TEST(KeyDecoderTest, RandomInputDecodesAlikeInAnySplit) {
  // Characters that occur more than once are picked more often, which makes real sequences
  // likelier; ESC and '[' are there three times each. Among the possible results is the kitty
  // reply itself, so the mode can change in mid-stream and must do so at the same place in both
  // decodings. A NUL cannot simply be added, because the view is made from a literal and would end
  // there.
  constexpr std::string_view kAlphabet =
      "\x1b\x1b\x1b[[[OO];;;:::0123456789~~$^@uuPABCDRSZ?c\x07\\ax\r\x7f\xc3\xa9\xe2\x98\xff";
  // A fixed seed repeats the same rounds on each run. The engine's numbers are set by the standard
  // but the distributions are not, so another standard library may build other inputs; the failure
  // message therefore shows the bytes themselves.
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const int length = std::uniform_int_distribution<int>(1, 200)(random);
    for (int i = 0; i < length; ++i) {
      std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
      bytes += kAlphabet[pick(random)];
    }
    std::vector<std::string_view> chunks;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 9)(random);
      // substr shortens the last chunk to what is left. With 5 bytes and at = 3, a size of 9 gives
      // a chunk of 2, and at then passes the end and stops the loop.
      chunks.push_back(std::string_view(bytes).substr(at, size));
      at += size;
    }
    // Both runs flush once, at the end, so the only difference between them is where the reads
    // were cut.
    const DecodedInput whole = Decode({bytes});
    const DecodedInput split = Decode(chunks);
    // There is no expected list for noise; the unsplit decoding serves as the reference. This
    // checks agreement only, and the table above is what pins the meaning of sequences.
    ASSERT_EQ(Describe(split.keys), Describe(whole.keys)) << Printable(bytes);
    // Replies are compared by number alone, which still catches one that is lost or doubled at a
    // cut.
    ASSERT_EQ(split.replies.size(), whole.replies.size()) << Printable(bytes);
  }
}

}  // namespace
}  // namespace common
