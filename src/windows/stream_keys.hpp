#pragma once
// The keyboard when standard input is no console (a pipe, a file): its bytes are the
// keys, read on the application thread. Line input takes bytes as they are; the bytes
// after it are decoded as a terminal's keys and handed over one key per call, as the
// program waits for the next, so a script's results never depend on how the pipe
// splits its bytes. A byte stream has no key timing: a sequence cut short waits for
// its rest or the end of the input.
#include <windows.h>

#include <deque>

#include "common/key_decoder.hpp"
#include "pc/key_source.hpp"

namespace windows {

class StreamKeys final : public pc::KeySource {
 public:
  explicit StreamKeys(HANDLE input) : input_(input) {}

  void StartWatcher(pc::KeySink&) override {}
  std::optional<std::uint8_t> ReadByte() override;
  void Pump(pc::KeySink& sink) override;

 private:
  // Reads what is there into the buffer; false at the end of the input.
  bool ReadMore();

  HANDLE input_;
  bool ended_ = false;
  std::deque<std::uint8_t> buffered_;
  std::deque<pc::KeyEvent> keys_;
  common::KeyDecoder decoder_;
};

}  // namespace windows
