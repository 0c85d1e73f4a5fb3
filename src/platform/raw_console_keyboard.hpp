#pragma once
// The Linux virtual console's own PC keyboard: raw set-1 scan codes instead of the
// console's key bytes, the lock keys' lights, the console switches its keymap binds,
// and the console switch protocol, so that the program lets go of the console when
// the user switches away and repaints when they come back.
//
// A console left in raw mode cannot be typed on, so the keyboard mode comes back on
// every way out: directly on the normal ones and from the signal handlers, and through
// a guardian process started before the switch, which shares only a pipe with the
// program and restores the console when the pipe ends without the program's all-clear
// (SIGKILL, or anything else that ends the program without its restore).
#include <termios.h>

#include <memory>
#include <span>

#include "platform/key_decoder.hpp"
#include "platform/scan_code_keys.hpp"

namespace platform {

class RawConsoleKeyboard {
 public:
  // Takes the raw keyboard of the console `fd` is, unless NUMINO_KEYBOARD is
  // "terminal" or `fd` is no virtual console. `saved` are the terminal modes to give
  // back; `wake_fd` is written to when the console comes back and must be repainted.
  static std::unique_ptr<RawConsoleKeyboard> TakeIfConsole(int fd, const termios& saved, int wake_fd);
  ~RawConsoleKeyboard();
  RawConsoleKeyboard(const RawConsoleKeyboard&) = delete;
  RawConsoleKeyboard& operator=(const RawConsoleKeyboard&) = delete;

  // On the reading thread: scan codes read from the console to keys; lights and console
  // switches done at once.
  void Translate(std::span<const std::uint8_t> bytes, DecodedInput& out);

  // Gives the console its keyboard, switching and lights back, and tells the guardian
  // that all is well. Safe to call more than once.
  void Restore();
  // The same from a signal handler (async-signal-safe). `ending`: the program ends
  // (the guardian is told all is well); else it stops, and TakeAgainFromHandler
  // follows when it continues.
  static void RestoreFromHandler(bool ending);
  static void TakeAgainFromHandler();

 private:
  RawConsoleKeyboard(int fd, const ConsoleKeymap& keymap, LockStates locks);
  void ShowLocks(LockStates locks);
  void Switch(int target);

  int fd_;
  ScanCodeTranslator translator_;
  bool restored_ = false;
};

// The console's keymap, read before the switch (raw mode hides its Unicode entries).
ConsoleKeymap ReadConsoleKeymap(int fd);

}  // namespace platform
