/*
 * Works out what the screen may use from environment variables and the terminal family's row. An
 * unset variable reads as empty text, the same as one set to nothing, so the checks need no null
 * tests.
 */
#include "terminal/screen/terminal_capabilities.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "common/environment.hpp"
#include "terminal/session/terminal_families.hpp"

namespace terminal {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
  auto lower_equal = [](char a, char b) {
    // The casts keep bytes above 127 from reaching tolower as negative values, which would be
    // undefined.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), lower_equal) != text.end();
}

std::string_view Env(const char* name) {
  const char* value = common::EnvironmentValue(name);
  return value ? std::string_view(value) : std::string_view();
}

// The locale's character set, by the usual precedence; no locale set at all counts as
// UTF-8, as on every current system.
bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string_view value = Env(name);
    // The first non-empty variable decides alone: LC_ALL=C gives false even when LANG is
    // en_US.UTF-8.
    if (!value.empty()) return ContainsNoCase(value, "UTF-8") || ContainsNoCase(value, "utf8");
  }
  return true;
}

}  // namespace

TerminalCapabilities DetectCapabilities() {
  TerminalCapabilities caps;
  std::string_view colorterm = Env("COLORTERM");
  // The match is exact and case-sensitive: "TrueColor" leaves this false.
  caps.truecolor = colorterm == "truecolor" || colorterm == "24bit";
  caps.no_color = !Env("NO_COLOR").empty();
  caps.utf8 = LocaleIsUtf8();
  const TerminalFamily& family = FamilyOfThisTerminal();
  caps.linux_console = family.linux_console;
  caps.bce = family.erase_fills_with_pen;
  return caps;
}

}  // namespace terminal
