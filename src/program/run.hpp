#pragma once
// One run of the program on the console services a platform has set up, the same for
// every entry and for the in-process tests: the services installed for the statements,
// the random source seeded from the clock, the title and everything after it, the end
// caught, the services given back.
#include <functional>

#include "console/console.hpp"

namespace program {

struct RunEnd {
  bool ended = false;  // the program ended (else the title returned: a test's input ran out)
  int status = 0;      // the end's exit status
};

// The console services' parts as a platform object hands them out (display, printer,
// keys, wait, clock, what is a terminal, the plain stream's sink).
template <typename Platform>
console::ConsoleSetup PartsOf(Platform& platform) {
  return {.display = &platform.display(),
          .printer = &platform.printer(),
          .keys = &platform.keys(),
          .wait = &platform.wait(),
          .clock = platform.clock(),
          .input_is_terminal = platform.input_is_terminal(),
          .output_is_terminal = platform.output_is_terminal(),
          .plain_sink = platform.plain_sink()};
}

// `before_title` (or empty) runs once the random source is seeded: a test may set its
// own state then.
RunEnd Run(console::Console& services,
           const std::function<void(console::Console&)>& before_title = {});

}  // namespace program
