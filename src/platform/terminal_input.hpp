#pragma once
// Reading the keyboard: either a watcher thread that reads the terminal the moment a
// key arrives, or (for a redirected standard input) reads made on the caller's thread.
// Both decode with KeyDecoder; the terminal's lone Esc is told from a sequence by its
// timeout, and a redirected input is handed over one key at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <thread>

#include "platform/key_decoder.hpp"

namespace platform {

class TerminalInput {
 public:
  struct Handlers {
    std::function<void(const DecodedInput&)> input;
    std::function<void()> ended;  // end of input, or the terminal is gone
    std::function<void()> woke;   // a wake signal came (resize, continue)
  };

  // `wake_fd` (or -1) becomes readable on a wake signal; `take_wake` drains it.
  TerminalInput(int in_fd, int wake_fd, std::function<bool()> take_wake);
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // The terminal sends raw scan codes (the Linux console's own keyboard): `translate`
  // turns the bytes read into keys instead of the terminal key decoder. Before the
  // watcher starts.
  using Translate = std::function<void(std::span<const std::uint8_t>, DecodedInput&)>;
  void UseScanCodes(Translate translate) { scan_codes_ = std::move(translate); }

  // Starts the watcher thread; the handlers run on it.
  void StartWatcher(Handlers handlers);
  // Stops and joins the watcher thread, if one runs.
  void Stop();

  // On the caller's thread: the next raw byte, waiting for it; nothing at the end.
  std::optional<std::uint8_t> ReadByte();
  // On the caller's thread: hands the next key of the input to the handlers, reading
  // and waiting for more when none is left (a wake signal ends the wait without one).
  void Pump(const Handlers& handlers);

 private:
  enum class ReadResult { kData, kTimeout, kWake, kStop, kEnd };
  ReadResult WaitAndRead(int timeout_ms, bool watch_stop);
  void DecodeBuffered(DecodedInput& decoded);
  void Deliver(const Handlers& handlers, ReadResult result);
  void WatchLoop();

  int in_fd_;
  int wake_fd_;
  std::function<bool()> take_wake_;
  int stop_pipe_[2] = {-1, -1};
  std::thread watcher_;
  Handlers watcher_handlers_;
  KeyDecoder decoder_;
  Translate scan_codes_;
  std::deque<std::uint8_t> buffered_;  // read but not yet used (redirected input)
  std::deque<pc::KeyEvent> stream_keys_;    // decoded, not yet handed over (redirected input)
  bool ended_ = false;
};

}  // namespace platform
