/*
 * Picks the table row for a TERM value by trying the rows in order, so an earlier row wins.
 */
#include "terminal/session/terminal_families.hpp"

#include "common/environment.hpp"

namespace terminal {

namespace {

bool Matches(std::string_view pattern, std::string_view term) {
  // A row with one term leaves the other empty, which an empty TERM would otherwise equal, picking
  // the Linux console.
  if (pattern.empty()) return false;
  if (pattern.ends_with('*')) return term.starts_with(pattern.substr(0, pattern.size() - 1));
  // Past the equality test a matching term is longer, so the index is in range.
  return term == pattern || (term.starts_with(pattern) && term[pattern.size()] == '-');
}

}  // namespace

bool NamesFamily(const TerminalFamily& family, std::string_view term) {
  for (std::string_view pattern : family.terms) {
    if (Matches(pattern, term)) return true;
  }
  return false;
}

const TerminalFamily& FamilyOfTerm(std::string_view term) {
  for (const TerminalFamily& family : kTerminalFamilies) {
    if (NamesFamily(family, term)) return family;
  }
  return kTerminalFamilies.back();
}

const TerminalFamily& FamilyOfThisTerminal() {
  const char* term = common::EnvironmentValue("TERM");
  return FamilyOfTerm(term != nullptr ? term : "");
}

}  // namespace terminal
