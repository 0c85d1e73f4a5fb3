#pragma once
// Reading the keyboard: on a terminal, by whichever of two threads has the turn: the
// application thread from its first wait until it goes on with work (so a key that ends
// a wait wakes one thread, not two), a watcher thread while the application works (it
// prints, it sleeps); for a redirected standard input, by reads made on the caller's
// thread. All decode with KeyDecoder; the
// terminal's lone Esc is told from a sequence by its timeout, and a redirected input is
// handed over one key at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/key_decoder.hpp"
#include "terminal/session/wake_descriptor.hpp"

namespace terminal {

class TerminalInput {
 public:
  struct Handlers {
    std::function<void(const common::DecodedInput&)> input;
    std::function<void()> ended;  // end of input, or the terminal is gone
    std::function<void()> woke;   // a wake signal came (resize, continue)
  };

  // `wake_fd` (or -1) becomes readable on a wake signal; `take_wake` drains it. Throws
  // std::system_error when the watcher's kick descriptor cannot be had.
  TerminalInput(int in_fd, int wake_fd, std::function<bool()> take_wake);
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // The terminal sends raw scan codes (the Linux console's own keyboard): `translate`
  // turns the bytes read into keys instead of the terminal key decoder. Before the
  // watcher starts.
  using Translate = std::function<void(std::span<const std::uint8_t>, common::DecodedInput&)>;
  void UseScanCodes(Translate translate) { scan_codes_ = std::move(translate); }

  // Starts the watcher thread, which reads and hands on to `handlers` whenever the
  // application thread does not read itself.
  void StartWatcher(Handlers handlers);
  // Stops and joins the watcher thread, if one runs.
  void Stop();

  // On the application thread, while the watcher runs: takes the reading over (unless
  // it has it still) and hands what comes to the watcher's handlers on this thread
  // until `done()` holds after a hand-on, or the input ends. Every byte is read and
  // decoded once, in order, by one of the two threads: a sequence begun by one is
  // completed by the other, and a lone Esc keeps the timeout its first reader began.
  // Returns false at once when there is no watcher or the input has ended.
  bool ReadUntil(const std::function<bool()>& done);
  // On the application thread, as it goes on with work after its waits (a frame shown
  // for a print, say, or before a sleep): the reading goes back to the watcher, which
  // reads until the next wait. Until then the reading stays with this thread between
  // its waits, so neither the key that ends one wait nor the next wait wakes the
  // watcher: nothing on a key's path does.
  void LetWatcherRead();

  // On the caller's thread: the next raw byte, waiting for it; nothing at the end.
  std::optional<std::uint8_t> ReadByte();
  // On the caller's thread: hands the next key of the input to the handlers, reading
  // and waiting for more when none is left (a wake signal ends the wait without one).
  void Pump(const Handlers& handlers);

 private:
  using Clock = std::chrono::steady_clock;
  // What a wait for the terminal found.
  struct Waited {
    bool failed = false;  // poll itself failed: taken as the end of the input
    bool timed_out = false;
    bool input = false;
    bool wake = false;
    bool kick = false;
  };
  // What one round of reading brought.
  struct Round {
    bool data = false;
    bool woke = false;   // a wake signal was taken
    bool flush = false;  // the Esc timeout passed with a sequence begun
    bool ended = false;  // end of input, or the terminal hung up
  };

  Waited WaitForTerminal(bool watch_input, bool watch_kick, int timeout_ms) const;
  Round ReadWhatCame(const Waited& waited);
  bool ReadChunk(Round& round);
  void DecodeBuffered(common::DecodedInput& decoded);
  void Deliver(const Handlers& handlers, const Round& round);
  int EscTimeLeftMs() const;
  void NoteEscStart();

  // The turn: even while the watcher reads, odd while the application thread does;
  // every change counts one up, so a reader can tell whether it changed meanwhile.
  static bool WatcherHasTurn(std::uint32_t turn) { return turn % 2 == 0; }
  void TakeTurn();
  void Kick() const;
  void DrainKick() const;
  void WatchLoop();
  bool WatchOnce();

  int in_fd_;
  int wake_fd_;
  std::function<bool()> take_wake_;
  // A watcher that cannot be kicked could not be stopped, nor given the turn: without
  // it there is no start.
  WakeDescriptor kick_;  // the turn changed, or the watcher must stop
  std::thread watcher_;
  Handlers watcher_handlers_;
  std::atomic<std::uint32_t> turn_{0};
  bool app_has_turn_ = false;  // application thread only
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};

  // Held by the thread that reads, decodes and hands on; guards what follows.
  mutable std::mutex read_mutex_;
  common::KeyDecoder decoder_;
  Translate scan_codes_;
  Clock::time_point esc_deadline_{};      // while the decoder holds a begun sequence
  std::deque<std::uint8_t> buffered_;     // read but not yet used (redirected input)
  std::deque<pc::KeyEvent> stream_keys_;  // decoded, not yet handed over (redirected input)
  // Kept from round to round, so that a key costs no allocation on its way.
  std::vector<std::uint8_t> decoding_;
  common::DecodedInput delivered_;
};

}  // namespace terminal
