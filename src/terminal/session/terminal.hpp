#pragma once
// The terminal, and the whole conversation with it in one place: raw keyboard mode, what
// the terminal can show, the questions put to it and its answers (the kitty keyboard
// protocol), the one writer of everything the program sends it, and giving it back
// exactly as it was found on every way out (normal end, the terminating signals, crash
// signals, a stop).
//
// Every change made to the terminal is kept on a stack: giving the terminal back undoes
// the changes last first, and taking it again after a stop makes them again, first first.
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/key_decoder.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {

// One change made to the terminal, and how it is undone. The functions also run in the
// signal handlers: they must be async-signal-safe and keep their state in static storage.
// Texts are at most 64 bytes.
struct TerminalChange {
  std::string_view make_text = {};  // sent to make the change
  std::string_view undo_text = {};  // sent to undo it; every undo text goes before any undo()
  void (*make)() = nullptr;         // makes the part of the change that is not a text
  void (*undo)() = nullptr;  // undoes it, for a stop and, unless undo_at_end is set, at the end
  // Undoes it when the program ends (the normal end, a terminating or crash signal), for
  // a change whose end asks for more than a stop does.
  void (*undo_at_end)() = nullptr;
  // On the normal way out: what the terminal sent before it took the undo text (a key's
  // release in a protocol just popped) is read and dropped instead of reaching the shell.
  bool drop_input_sent_before_undo = false;
};

class TerminalSession {
 public:
  // Decides once whether standard input and output are terminals. When the input is a
  // terminal it is put in raw mode. On the signal thread (signal_thread.hpp) SIGTSTP
  // gives the terminal back for the stop and takes it again after it (also when the
  // kernel discards the stop, as it does for an orphaned process group), SIGCONT takes
  // it again and SIGWINCH asks for a repaint; a terminating signal's ending calls
  // GiveBackForSignal. Crash signals give the terminal back and are handed on; SIGPIPE
  // is ignored. The output counts as a terminal only when it can place the cursor (not
  // under TERM=dumb). Throws std::system_error, before the terminal is touched, when the
  // wake pipe cannot be had.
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

  // Makes `change` and keeps it for giving the terminal back. Application thread.
  void Make(const TerminalChange& change);

  // Asks whether the terminal reports every press, repeat and release (the kitty keyboard
  // protocol). The answer comes with the first keys, so nothing waits for it, and a
  // terminal that does not answer keeps its legacy keys.
  void QueryKeyboardProtocol();
  // The terminal's answers, from the thread that reads it. True when the application
  // thread has something to send now: wake it, and its next Send sends it.
  bool TakeReplies(std::span<const common::TerminalReply> replies);
  // The one writer of the terminal, on the application thread: first what the
  // conversation has waiting (the protocol's flags once the terminal has answered, the
  // changes made again after a stop), then `bytes`.
  WriteOutcome Send(std::string_view bytes);

  // Gives the terminal back: every change undone, last first. Safe to call more than once.
  // Returns the errno of a write the terminal did not take, else 0.
  int Restore();
  // The same for a terminating signal, from the signal thread: the writer taken over
  // (a frame being written stops; one written to a terminal that takes nothing is
  // dropped), the terminal given back, and nothing written to it after that.
  void GiveBackForSignal();

 private:
  enum class Protocol : std::uint8_t { kNotAsked, kAsked, kAnswered, kPushed };

  void SendWaiting();
  void PushProtocolIfAnswered();
  void MakeAsWriter(const TerminalChange& change);

  int in_fd_;
  int out_fd_;
  bool input_is_terminal_ = false;
  bool output_is_terminal_ = false;
  std::atomic<Protocol> protocol_{Protocol::kNotAsked};
};

}  // namespace terminal
