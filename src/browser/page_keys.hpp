#pragma once
// The keys of the page: its event handlers hand each key press, repeat and release over
// (numino_key) between the program's steps, while it awaits a key, so a key reaches the
// keyboard on the program's own thread. There is no byte stream behind it.
#include <cstdint>
#include <optional>

#include "pc/key_event.hpp"
#include "pc/key_source.hpp"

namespace browser {

class PageKeys final : public pc::KeySource {
 public:
  void StartWatcher(pc::KeySink& keyboard) override { keyboard_ = &keyboard; }
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& keyboard) override { keyboard.OnInputEnd(); }

  void Key(const pc::KeyEvent& key) const {
    if (keyboard_ != nullptr) keyboard_->OnKey(key);
  }

  // A key as the page's call gives it: make code, whether it is one of the separate
  // (E0-prefixed) keys, the character it types (0: none), the modifier bits and the
  // action (browser/page_calls.hpp). Nothing when a number is out of range.
  static std::optional<pc::KeyEvent> FromCall(int make, int extended, int ch, int mods, int action);

 private:
  pc::KeySink* keyboard_ = nullptr;
};

}  // namespace browser
