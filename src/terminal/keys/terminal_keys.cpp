#include "terminal/keys/terminal_keys.hpp"

namespace terminal {

void TerminalKeys::StartWatcher(pc::KeySink& keyboard) {
  input_.StartWatcher(HandlersFor(keyboard));
}

void TerminalKeys::Pump(pc::KeySink& keyboard) { input_.Pump(HandlersFor(keyboard)); }

// An answer that gives the session something to say wakes the application, whose next
// frame carries it: only the application thread writes to the terminal.
TerminalInput::Handlers TerminalKeys::HandlersFor(pc::KeySink& keyboard) {
  return {
      [this, &keyboard](const common::DecodedInput& decoded) {
        if (session_.TakeReplies(decoded.replies)) keyboard.Wake();
        for (const auto& key : decoded.keys) keyboard.OnKey(key);
      },
      [&keyboard] { keyboard.OnInputEnd(); },
      [this, &keyboard] {
        if (renderer_ != nullptr) renderer_->NoteResize();
        keyboard.Wake();
      },
  };
}

}  // namespace terminal
