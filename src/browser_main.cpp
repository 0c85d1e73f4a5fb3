// The browser edition's entry: takes the browser platform, wires its parts into the
// console services and runs the program. The page calls numino_run for each run and
// numino_key for every key press, repeat and release.
#include <emscripten.h>

#include "browser/page_keys.hpp"
#include "browser/page_platform.hpp"
#include "console/console.hpp"
#include "program/run.hpp"

namespace {

browser::PageKeys* running_keys = nullptr;

}  // namespace

extern "C" {

// One key, as browser::PageKeys::FromCall reads it.
EMSCRIPTEN_KEEPALIVE void numino_key(int make, int extended, int ch, int mods, int action) {
  if (running_keys == nullptr) return;
  if (const auto key = browser::PageKeys::FromCall(make, extended, ch, mods, action)) {
    running_keys->Key(*key);
  }
}

// One run of the program, from the title to its end; the page shows the last screen.
EMSCRIPTEN_KEEPALIVE void numino_run() {
  browser::PagePlatform platform;
  console::Console services(program::PartsOf(platform));
  running_keys = &platform.keys();
  const program::RunEnd end = program::Run(services);
  running_keys = nullptr;
  platform.Finish(services.frame(), end.status);
}

}  // extern "C"
