#pragma once
// The keyboard's key source on a real standard input: what the terminal reader decodes
// goes to the keyboard, the terminal's answers to the session, and a wake signal
// (resize, continue) to the renderer and the waiting application.
#include <cstdint>
#include <optional>

#include "console/keyboard.hpp"
#include "platform/renderer.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_input.hpp"

namespace console {

class TerminalKeys final : public KeySource {
 public:
  // `renderer` is null when the output is not a terminal.
  TerminalKeys(platform::TerminalInput& input, platform::TerminalSession& session,
               platform::TerminalRenderer* renderer)
      : input_(input), session_(session), renderer_(renderer) {}

  void StartWatcher(Keyboard& keyboard) override;
  std::optional<std::uint8_t> ReadByte() override { return input_.ReadByte(); }
  void Pump(Keyboard& keyboard) override;

 private:
  platform::TerminalInput::Handlers HandlersFor(Keyboard& keyboard);

  platform::TerminalInput& input_;
  platform::TerminalSession& session_;
  platform::TerminalRenderer* renderer_;
};

}  // namespace console
