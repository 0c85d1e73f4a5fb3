// What the terminal can show, as its environment tells.
#include "terminal/screen/terminal_capabilities.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scoped_environment.hpp"

namespace terminal {
namespace {

// A name with a suffix must answer like the bare one: screen.xterm-256color gives false although
// xterm-256color by itself gives true.
TEST(DetectCapabilitiesTest, NoErasesInTheCurrentColoursUnderScreenAndTmux) {
  struct Case {
    const char* term;  // nullptr: unset
    bool bce;
  };
  for (Case c : {Case{"xterm-256color", true}, Case{"linux", true}, Case{nullptr, true},
                 Case{"screen", false}, Case{"screen.xterm-256color", false},
                 Case{"tmux-256color", false}}) {
    SCOPED_TRACE(c.term ? c.term : "unset");
    // Set before DetectCapabilities runs, so that the call sees this TERM. The null check comes
    // first because a std::string cannot be built from a null pointer.
    const ScopedEnvironment env(
        {{"TERM", c.term == nullptr ? std::nullopt : std::optional<std::string>(c.term)}});
    EXPECT_EQ(DetectCapabilities().bce, c.bce);
  }
}

}  // namespace
}  // namespace terminal
