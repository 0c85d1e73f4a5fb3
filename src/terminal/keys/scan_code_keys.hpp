#pragma once
// The Linux console's raw keyboard: PC set-1 scan codes (make, break = make | 0x80, the
// E0 prefix of the separate keys, Pause as E1 1D 45 E1 9D C5) to the PC key events the
// keyboard service takes, with the characters the console's own keymap gives each key,
// the lock keys' states and the keys the keymap binds to a console switch. Pure: the
// keymap is a table read from the console beforehand.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pc/key_event.hpp"

namespace terminal {

// The console's keymap as KDGKBENT gives it: per modifier plane (bit 0 Shift, 1 AltGr,
// 2 Ctrl, 3 Alt, as the kernel numbers them) and Linux key code, one entry: a key type
// and value (type << 8 | value, type below 15), or a Unicode character c given as
// c ^ 0xF000. Planes the console has not got hold holes.
struct ConsoleKeymap {
  static constexpr int kPlanes = 16;
  static constexpr int kKeys = 128;
  static constexpr std::uint16_t kHole = 0x0200;  // K_HOLE
  std::array<std::array<std::uint16_t, kKeys>, kPlanes> entries;
  ConsoleKeymap() {
    for (auto& plane : entries) plane.fill(kHole);
  }
};

// Caps Lock, Num Lock and Scroll Lock, as their lights show them.
struct LockStates {
  bool scroll = false;
  bool num = false;
  bool caps = false;
  friend bool operator==(const LockStates&, const LockStates&) = default;
};

struct ScanCodeOutput {
  static constexpr int kPreviousConsole = -1;
  static constexpr int kNextConsole = -2;
  std::vector<pc::KeyEvent> keys;
  // A console number (1-based), or the previous or next one, that the keys asked for.
  std::optional<int> switch_to;
  bool locks_changed = false;  // the lights must show locks()
};

class ScanCodeTranslator {
 public:
  ScanCodeTranslator(const ConsoleKeymap& keymap, LockStates locks);

  void Feed(std::span<const std::uint8_t> bytes, ScanCodeOutput& out);
  LockStates locks() const { return locks_; }

 private:
  void Key(std::uint8_t code, bool extended, ScanCodeOutput& out);
  using LockOf = bool LockStates::*;  // one of the three locks
  void ToggleLock(LockOf lock, ScanCodeOutput& out);
  int Planes() const;  // the kernel's shift state from the held modifier keys
  std::uint16_t Entry(int plane, int keycode) const;
  std::uint8_t Character(pc::MakeCode scan, bool extended, int keycode, int planes) const;
  std::optional<std::uint8_t> PcCharacter(pc::MakeCode scan, bool extended, int planes) const;
  std::uint8_t KeymapCharacter(int keycode, int planes) const;
  std::optional<int> ConsoleSwitch(int keycode, int planes) const;

  const ConsoleKeymap keymap_;
  LockStates locks_;
  std::array<bool, 256> down_{};  // by Linux key code
  enum class Prefix : std::uint8_t { kNone, kExtended, kPause1, kPause2 } prefix_ = Prefix::kNone;
  bool pause_release_ = false;
};

}  // namespace terminal
