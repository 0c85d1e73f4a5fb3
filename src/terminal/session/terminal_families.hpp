#pragma once
// The terminal families whose differences the program must know, one row each: which
// TERM values name it, the key forms it sends where families clash, how its erases fill,
// and whether it is the Linux console with that screen's own rules. The key decoder and
// the capabilities both read their part of the one row that TERM picks, and TERM is
// read only here.
//
// TERM is a poor guide (it says xterm-256color almost everywhere): only what cannot be
// told otherwise follows it. Everything else is accepted from every terminal at once.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/key_dialect.hpp"

namespace terminal {

struct TerminalFamily {
  std::string_view name;
  // TERM values: "x" names x and x-anything (x-256color); "x*" any TERM starting with x;
  // "*" every TERM. The first row that matches is the terminal's.
  std::array<std::string_view, 2> terms;
  common::KeyDialect keys = common::KeyDialect::kCommon;
  // Erasing (erase line, erase screen, scrolling in new rows) fills the cells with the
  // current foreground and background, so an erase can stand in for a run of spaces.
  // Not so under GNU screen, which erases in the default colours unless told otherwise,
  // nor tmux 3.3a, which keeps the background but drops the foreground (capture-pane -e
  // shows erased cells as SGR 39 on the pen's background): there spaces are written.
  bool erase_fills_with_pen = true;
  // The Linux console's screen: cursor forms by CSI ? n c instead of CSI n SP q; its
  // bold rule (SGR 90-97 turn bold on and it stays through SGR 30-37, so the bright half
  // of a foreground is stated as bold, and its erases drop the bold); sixteen colours
  // only; new rows scrolled in by deleting lines; U+F000 glyphs for codes 11 and 12.
  bool linux_console = false;
  // The terminal can place the cursor (and so show colours and a screen). A terminal
  // without (an editor's shell buffer, a serial console set to dumb) gets the plain
  // stream, as a file would.
  bool cursor_addressing = true;
};

inline constexpr std::array kTerminalFamilies = {
    TerminalFamily{.name = "Linux console",
                   .terms = {"linux"},
                   .keys = common::KeyDialect::kLinuxConsole,
                   .linux_console = true},
    TerminalFamily{.name = "dumb", .terms = {"dumb"}, .cursor_addressing = false},
    TerminalFamily{.name = "st", .terms = {"st", "stterm"}, .keys = common::KeyDialect::kSt},
    TerminalFamily{.name = "rxvt", .terms = {"rxvt*", "Eterm"}, .keys = common::KeyDialect::kRxvt},
    TerminalFamily{.name = "GNU screen", .terms = {"screen*"}, .erase_fills_with_pen = false},
    TerminalFamily{.name = "tmux", .terms = {"tmux*"}, .erase_fills_with_pen = false},
    TerminalFamily{.name = "xterm and the rest", .terms = {"*"}},
};

// Whether `term` is a TERM value of `family`.
bool NamesFamily(const TerminalFamily& family, std::string_view term);
// The row for a TERM value (the last row when no other matches).
const TerminalFamily& FamilyOfTerm(std::string_view term);
// The row for this process's TERM (unset counts as empty).
const TerminalFamily& FamilyOfThisTerminal();

inline common::KeyDialect KeyDialectForTerm(std::string_view term) {
  return FamilyOfTerm(term).keys;
}

}  // namespace terminal
