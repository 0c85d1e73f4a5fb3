#pragma once
// Where keys come from, and the keyboard's side that takes them. The console's keyboard
// is the sink; each platform gives a source: on a terminal, a watcher thread reading the
// terminal, or a redirected standard input read on the application thread.
#include <cstdint>
#include <optional>

#include "pc/key_event.hpp"

namespace pc {

// The keyboard's watcher side: safe from any one thread besides the application's.
class KeySink {
 public:
  virtual void OnKey(const KeyEvent& key) = 0;
  // The input has ended: nothing more will come.
  virtual void OnInputEnd() = 0;
  // Something outside the keyboard needs the waiting application (a resize).
  virtual void Wake() = 0;

 protected:
  ~KeySink() = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Interactive input: from now on hand every key to sink.OnKey (from a watcher thread,
  // or from within the waits).
  virtual void StartWatcher(KeySink& sink) = 0;
  // Redirected input: the next byte, waiting for it; nothing at the end of the input.
  virtual std::optional<std::uint8_t> ReadByte() = 0;
  // Redirected input: hand its next key to sink.OnKey (waiting for it; one key per
  // call, so a key is taken only when the program waits for one), or call
  // sink.OnInputEnd once none is left, on the calling thread.
  virtual void Pump(KeySink& sink) = 0;
};

}  // namespace pc
