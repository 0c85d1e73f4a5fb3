/*
 * Joins the console services by callbacks, with the screen's frame as their common state. A
 * keyboard wait or a printer write presents the frame first, so the display is up to date before
 * the program blocks.
 */
#include "console/console.hpp"

namespace console {

// The printer, keys and wait pointers are dereferenced here and must not be null; only the display
// may be. The callbacks capture this, so the console must stay where it was built.
Console::Console(const ConsoleSetup& setup)
    : keyboard_(*setup.keys, *setup.wait, setup.input_is_terminal),
      printer_(*setup.printer),
      ending_(screen_, keyboard_, *setup.wait, setup.input_is_terminal && setup.output_is_terminal,
              setup.pause_delay),
      display_(setup.display),
      clock_(setup.clock) {
  // Every way up from a service to the console, in one place.
  keyboard_.Connect({.before_wait = [this] { Present(); },
                     .bell =
                         [this] {
                           if (display_ != nullptr) display_->Bell();
                         }});
  printer_.Connect({.before_write = [this] { Present(); }});
  screen_.Connect({.echo =
                       [this](std::uint8_t ch) {
                         if (keyboard_.printer_echo()) printer_.Echo(ch);
                       },
                   .plain = setup.plain_sink});
  ending_.Connect({.close = [this] { printer_.Close(); }, .present = [this] { Present(); }});
}

// Only the pointer is kept; the caller owns the console.
void Console::Install(Console* console) { installed_ = console; }

void Console::Present() {
  if (display_ == nullptr || output_lost_) return;
  screen_.frame().key_wait = keyboard_.waiting();
  screen_.frame().printer_echo = keyboard_.printer_echo();
  display_->Present(screen_.frame());
  if (display_->write_error() == 0) return;
  output_lost_ = true;  // the closing steps may present again
  ending_.OutputLost();
}

}  // namespace console
