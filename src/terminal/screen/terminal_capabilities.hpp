#pragma once
// What the terminal can show, as the environment tells it: colours, the character set,
// and the parts of its family's row (terminal_families.hpp) that the screen needs.

namespace terminal {

struct TerminalCapabilities {
  bool truecolor = false;  // COLORTERM is truecolor or 24bit: the exact PC palette
  bool no_color = false;   // NO_COLOR set and non-empty: no colour sequences
  bool utf8 = true;        // the locale's character set is UTF-8
  // From the terminal's family (terminal_families.hpp): the Linux console's screen
  // rules, and whether erases fill with the current colours.
  bool linux_console = false;
  bool bce = true;
};

// From the environment (COLORTERM, NO_COLOR, LC_ALL/LC_CTYPE/LANG) and the family TERM
// names.
TerminalCapabilities DetectCapabilities();

}  // namespace terminal
