#include "console/terminal_keys.hpp"

namespace console {

void TerminalKeys::StartWatcher(Keyboard& keyboard) { input_.StartWatcher(HandlersFor(keyboard)); }

void TerminalKeys::Pump(Keyboard& keyboard) { input_.Pump(HandlersFor(keyboard)); }

// An answer that gives the session something to say wakes the application, whose next
// frame carries it: only the application thread writes to the terminal.
platform::TerminalInput::Handlers TerminalKeys::HandlersFor(Keyboard& keyboard) {
  return {
      [this, &keyboard](const platform::DecodedInput& decoded) {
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

}  // namespace console
