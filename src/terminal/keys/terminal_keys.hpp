#pragma once
// The keyboard's key source on a real standard input: what the terminal reader decodes
// goes to the keyboard, the terminal's answers to the session, and a wake signal
// (resize, continue) to the renderer and the waiting application.
#include <cstdint>
#include <optional>

#include "pc/key_source.hpp"
#include "terminal/screen/renderer.hpp"
#include "terminal/session/terminal.hpp"
#include "terminal/keys/terminal_input.hpp"

namespace terminal {

class TerminalKeys final : public pc::KeySource {
 public:
  // `renderer` is null when the output is not a terminal.
  TerminalKeys(TerminalInput& input, TerminalSession& session, TerminalRenderer* renderer)
      : input_(input), session_(session), renderer_(renderer) {}

  void StartWatcher(pc::KeySink& keyboard) override;
  std::optional<std::uint8_t> ReadByte() override { return input_.ReadByte(); }
  void Pump(pc::KeySink& keyboard) override;

 private:
  TerminalInput::Handlers HandlersFor(pc::KeySink& keyboard);

  TerminalInput& input_;
  TerminalSession& session_;
  TerminalRenderer* renderer_;
};

}  // namespace terminal
