// The browser edition's entry: wires the page (screen, keys, paper, clock) into the
// console services, seeds the random source and shows the title. The page calls
// numino_run for each run and numino_key for every key press, repeat and release.
#include <emscripten.h>

#include <cstdint>

#include "app/numino.hpp"
#include "browser/page.hpp"
#include "browser/page_calls.hpp"
#include "browser/page_clock.hpp"
#include "browser/page_display.hpp"
#include "browser/page_wait.hpp"
#include "browser/paper_printer.hpp"
#include "console/console.hpp"
#include "console/statements.hpp"
#include "pc/key_source.hpp"

namespace {

// The keys come from the page's event handlers, which run between the program's steps
// (while it awaits a key), so OnKey is called on the program's own thread.
class PageKeys final : public pc::KeySource {
 public:
  void StartWatcher(pc::KeySink& keyboard) override { keyboard_ = &keyboard; }
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& keyboard) override { keyboard.OnInputEnd(); }

  void Key(const pc::KeyEvent& key) const {
    if (keyboard_ != nullptr) keyboard_->OnKey(key);
  }

 private:
  pc::KeySink* keyboard_ = nullptr;
};

PageKeys* running_keys = nullptr;

pc::KeyAction ActionOf(int action) {
  switch (action) {
    case browser::calls::kRepeat: return pc::KeyAction::kRepeat;
    case browser::calls::kRelease: return pc::KeyAction::kRelease;
    default: return pc::KeyAction::kPress;
  }
}

}  // namespace

extern "C" {

// One key: its make code, whether it is one of the separate (E0-prefixed) keys, the
// code page 437 character it types (0: none), the Shift/Ctrl/Alt bits held and the
// action (browser/page_calls.hpp).
EMSCRIPTEN_KEEPALIVE void numino_key(int make, int extended, int ch, int mods, int action) {
  if (running_keys == nullptr || make < 0 || make > 0xff || ch < 0 || ch > 0xff) return;
  pc::KeyEvent key;
  key.scan = static_cast<pc::MakeCode>(make);
  key.extended = extended != 0;
  key.ch = static_cast<std::uint8_t>(ch);
  key.mods = {.shift = (mods & browser::calls::kShiftBit) != 0,
              .ctrl = (mods & browser::calls::kCtrlBit) != 0,
              .alt = (mods & browser::calls::kAltBit) != 0};
  key.action = ActionOf(action);
  running_keys->Key(key);
}

// One run of the program, from the title to its end; the page shows the last screen.
EMSCRIPTEN_KEEPALIVE void numino_run() {
  browser::PageDisplay display;
  browser::PaperPrinter printer;
  PageKeys keys;
  browser::PageWait wait;
  console::ConsoleSetup setup;
  setup.display = &display;
  setup.printer = &printer;
  setup.keys = &keys;
  setup.wait = &wait;
  setup.clock = browser::LocalTimeOfDay;
  console::Console services(setup);
  console::Console::Install(&services);
  running_keys = &keys;
  int status = 0;
  try {
    console::SeedRandom(static_cast<double>(console::TimeOfDay()));
    app::TitleScreen();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  running_keys = nullptr;
  display.Present(services.frame());
  console::Console::Install(nullptr);
  browser::page::Ended(status);
}

}  // extern "C"
