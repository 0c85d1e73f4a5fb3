// Writes the PC facts the page needs, as JSON, from the program's own definitions: the
// palette, the browser's keys with their make codes, the characters the control keys
// and Ctrl type, the make codes the page names, and the numbers of its calls into the
// program. The page build embeds the output; the browser tests read the same file.
//   make_facts > pc_facts.json
#include <cstdio>
#include <string>

#include "browser/dom_keys.hpp"
#include "browser/page_calls.hpp"
#include "pc/control_characters.hpp"
#include "pc/palette.hpp"
#include "pc/scan_codes.hpp"
#include "pc/us_layout.hpp"

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// `"name": value` pairs, one per line, in braces.
class JsonObject {
 public:
  void Add(std::string_view name, const std::string& value) {
    text_ += (text_.empty() ? "{\n  " : ",\n  ") + Quoted(name) + ": " + value;
  }
  std::string Text() const { return text_.empty() ? "{}" : text_ + "\n}"; }

 private:
  std::string text_;
};

std::string Number(int n) { return std::to_string(n); }

std::string Palette() {
  std::string list = "[";
  for (std::uint32_t rgb : pc::kPalette)
    list += (list.size() > 1 ? ", " : "") + std::to_string(rgb);
  return list + "]";
}

std::string Keys() {
  JsonObject keys;
  for (const browser::DomKey& key : browser::kDomKeys) {
    keys.Add(key.code, "[" + Number(pc::Byte(key.make)) + ", " + (key.extended ? "1" : "0") + "]");
  }
  return keys.Text();
}

// The keys whose character the PC decides: plain, with Shift, with Ctrl, with both.
std::string ControlKeys() {
  JsonObject keys;
  for (const browser::DomKey& key : browser::kDomKeys) {
    if (!pc::ControlKeyCharacter(key.make, {})) continue;
    std::string row = "[";
    for (const pc::Modifiers mods :
         {pc::Modifiers{}, pc::Modifiers{.shift = true}, pc::Modifiers{.ctrl = true},
          pc::Modifiers{.shift = true, .ctrl = true}}) {
      row += (row.size() > 1 ? ", " : "") + Number(*pc::ControlKeyCharacter(key.make, mods));
    }
    keys.Add(key.code, row + "]");
  }
  return keys.Text();
}

// The main block's keys that type a character with Ctrl held.
std::string CtrlCharacters() {
  JsonObject keys;
  for (const browser::DomKey& key : browser::kDomKeys) {
    if (key.extended || pc::ControlKeyCharacter(key.make, {})) continue;
    const std::uint8_t ch = pc::CtrlCharacter(pc::UnshiftedChar(key.make));
    if (ch != 0) keys.Add(key.code, Number(ch));
  }
  return keys.Text();
}

// The key of each character of the US layout's main block, plain or with Shift: what
// the page takes a key event for when the event names no physical key.
std::string CharacterKeys() {
  const auto code_of = [](pc::MakeCode make) -> std::string_view {
    for (const browser::DomKey& key : browser::kDomKeys) {
      if (key.make == make && !key.extended) return key.code;
    }
    return {};
  };
  // The character as a JSON name: quote and backslash escaped.
  const auto name_of = [](char ch) {
    return ch == '"' || ch == '\\' ? std::string{'\\', ch} : std::string(1, ch);
  };
  JsonObject keys;
  keys.Add(" ", Quoted(code_of(pc::MakeCode::kSpace)));
  for (const pc::LayoutRow& row : pc::kUsRows) {
    for (std::size_t at = 0; at < row.plain.size(); ++at) {
      const std::string code = Quoted(code_of(row.first + static_cast<int>(at)));
      keys.Add(name_of(row.plain[at]), code);
      keys.Add(name_of(row.shifted[at]), code);
    }
  }
  return keys.Text();
}

std::string MakeCodes() {
  JsonObject codes;
  codes.Add("pause", Number(pc::Byte(pc::MakeCode::kPause)));
  codes.Add("numLock", Number(pc::Byte(pc::MakeCode::kNumLock)));
  codes.Add("prtSc", Number(pc::Byte(pc::MakeCode::kPrtSc)));
  return codes.Text();
}

std::string Calls() {
  JsonObject calls;
  calls.Add("shiftBit", Number(browser::calls::kShiftBit));
  calls.Add("ctrlBit", Number(browser::calls::kCtrlBit));
  calls.Add("altBit", Number(browser::calls::kAltBit));
  calls.Add("press", Number(browser::calls::kPress));
  calls.Add("repeat", Number(browser::calls::kRepeat));
  calls.Add("release", Number(browser::calls::kRelease));
  return calls.Text();
}

}  // namespace

int main() {
  JsonObject facts;
  facts.Add("palette", Palette());
  facts.Add("keys", Keys());
  facts.Add("controlKeys", ControlKeys());
  facts.Add("ctrlCharacters", CtrlCharacters());
  facts.Add("characterKeys", CharacterKeys());
  facts.Add("makeCodes", MakeCodes());
  facts.Add("calls", Calls());
  std::puts(facts.Text().c_str());
  return 0;
}
