#pragma once
// The Linux virtual console's own PC keyboard: raw set-1 scan codes instead of the
// console's key bytes, the lock keys' lights, the console switches its keymap binds,
// and the console switch protocol, so that the program lets go of the console when
// the user switches away and repaints when they come back.
//
// A console left in raw mode cannot be typed on, so the keyboard mode comes back on
// every way out: as one of the terminal session's changes (undone at the end, for a
// stop and from the signal handlers), and through a guardian process started before the
// switch, which shares only a pipe with the program and restores the console when the
// pipe ends without the program's all-clear (SIGKILL, or anything else that ends the
// program without its restore).
#include <memory>
#include <span>

#include "common/key_decoder.hpp"
#include "terminal/keys/scan_code_keys.hpp"
#include "terminal/session/terminal.hpp"

namespace terminal {

class RawConsoleKeyboard {
 public:
  // Takes the raw keyboard of the console `fd` is, unless NUMINO_KEYBOARD is
  // "terminal" or `fd` is no virtual console, as a change kept by `session`, which gives
  // it back; the session's wake asks for the repaint when the console comes back.
  static std::unique_ptr<RawConsoleKeyboard> TakeIfConsole(int fd, TerminalSession& session);
  RawConsoleKeyboard(const RawConsoleKeyboard&) = delete;
  RawConsoleKeyboard& operator=(const RawConsoleKeyboard&) = delete;

  // On the reading thread: scan codes read from the console to keys; lights and console
  // switches done at once.
  void Translate(std::span<const std::uint8_t> bytes, common::DecodedInput& out);

 private:
  RawConsoleKeyboard(int fd, const ConsoleKeymap& keymap, LockStates locks);
  void ShowLocks(LockStates locks);
  void Switch(int target);

  int fd_;
  ScanCodeTranslator translator_;
};

}  // namespace terminal
