#pragma once
// The POSIX terminal: raw keyboard mode, what the terminal can show, and giving the
// terminal back exactly as it was found on every way out (normal end, the terminating
// signals, crash signals). Undo steps are kept as a stack and replayed once.
#include <termios.h>

#include <atomic>
#include <string>
#include <vector>

namespace platform {

struct TerminalCapabilities {
  bool truecolor = false;      // COLORTERM is truecolor or 24bit: the exact PC palette
  bool no_color = false;       // NO_COLOR set and non-empty: no colour sequences
  bool utf8 = true;            // the locale's character set is UTF-8
  bool linux_console = false;  // TERM=linux: its own cursor-shape sequence
  // Erasing (erase line, erase screen, scrolling in new rows) fills the cells with the
  // current foreground and background, so an erase can stand in for a run of spaces.
  // Not so under TERM=screen* and TERM=tmux*: GNU screen erases in the default colours
  // unless told otherwise, and tmux 3.3a keeps the background but drops the foreground
  // (capture-pane -e shows erased cells as SGR 39 on the pen's background), so its
  // erased cells are not the cells asked for. There spaces are written instead.
  bool bce = true;
};

// From the environment (COLORTERM, NO_COLOR, LC_ALL/LC_CTYPE/LANG, TERM).
TerminalCapabilities DetectCapabilities();

// Steps of giving the terminal back that another piece adds (the console's raw
// keyboard): run first on every way out, from the signal handlers too, so they must be
// async-signal-safe. `ending` is false when the program only stops; `take_again` runs
// when it continues.
struct GiveBackHooks {
  void (*give_back)(bool ending) = nullptr;
  void (*take_again)() = nullptr;
};
void SetGiveBackHooks(GiveBackHooks hooks);

class TerminalSession {
 public:
  // Decides once whether standard input and output are terminals. When the input is a
  // terminal it is put in raw mode; the terminating signals (SIGTERM, SIGHUP, SIGINT,
  // SIGQUIT) and crash signals restore the terminal and end the program with the
  // signal's conventional status; SIGTSTP gives the terminal back while stopped and
  // SIGCONT takes it again; SIGPIPE is ignored.
  TerminalSession(int in_fd, int out_fd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool input_is_terminal() const { return input_is_terminal_; }
  bool output_is_terminal() const { return output_is_terminal_; }

  // Readable after SIGWINCH or SIGCONT (the screen must be drawn anew). Drain it with
  // TakeWake(), which says whether such a signal came since the last call.
  int wake_fd() const;
  bool TakeWake();
  // The write end of that: writing to it asks for a repaint (async-signal-safe).
  int wake_signal_fd() const;
  // The modes the input terminal had at start.
  termios saved_modes() const;

  // A sequence to send when the terminal is given back (for example popping a
  // keyboard protocol that was pushed); sent before the terminal's modes are restored.
  void AddExitSequence(std::string sequence);

  // The full keyboard protocol was pushed (from any thread): it is popped on every way
  // out, and on the normal way out the keys the terminal sent in it before it saw the
  // pop (a key's release, typically) are read and dropped instead of reaching the shell.
  void NoteKeyboardProtocolPushed();

  // Gives the terminal back: exit sequences, colours reset, cursor shape default and
  // cursor shown, then the saved modes. Safe to call more than once. Returns the errno
  // of a write the terminal did not take, else 0.
  int Restore();

 private:
  // Exit sequences, colours, cursor shape and cursor: what every way out sends.
  std::string GiveBackSequence() const;
  // Rebuilds the text the signal handlers send, so that they need not allocate.
  void PrepareSignalRestore();
  // Reads and drops input until the terminal's answer to a DA1 query, for a short while.
  void DropInputUntilDeviceAttributes();

  int in_fd_;
  int out_fd_;
  bool input_is_terminal_ = false;
  bool output_is_terminal_ = false;
  bool linux_console_ = false;
  bool restored_ = false;
  std::atomic<bool> protocol_pushed_{false};
  std::vector<std::string> exit_sequences_;  // in the order they were added
};

}  // namespace platform
