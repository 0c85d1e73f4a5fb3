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

// `before_title` (or empty) runs once the random source is seeded: a test may set its
// own state then.
RunEnd Run(console::Console& services,
           const std::function<void(console::Console&)>& before_title = {});

}  // namespace program
