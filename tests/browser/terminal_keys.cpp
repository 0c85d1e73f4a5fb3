// The terminal edition's keys for the browser tests, as the program sees a key: the
// type-ahead queue's entry it makes (character code and BIOS scan code) and the hot key
// it is. Each line of standard input is one key, either
//   bytes HEX                          what a terminal sends for it, through the decoder
//   event MAKE EXT CH SHIFT CTRL ALT   a PC key event as another platform makes it
// and each answer a JSON line, one [character, scan, hot key] per press, -1 for no queue
// entry; hot key 0 none, 1 the printer echo's toggle (Ctrl+PrtSc), 2 the pause's start
// (Ctrl+NumLock), 3 taken and nothing more (Ctrl+Alt+NumLock).
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/key_decoder.hpp"
#include "console/pc_keys.hpp"

namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

int HotKey(const pc::KeyEvent& key) {
  if (!key.mods.ctrl) return 0;
  if (key.scan == pc::MakeCode::kPrtSc && key.extended) return 1;
  if (key.scan == pc::MakeCode::kNumLock && !key.extended) return key.mods.alt ? 3 : 2;
  return 0;
}

std::string Described(const pc::KeyEvent& key) {
  const std::optional<console::KeyCode> code = console::BiosCode(key);
  return "[" + std::to_string(code ? code->ch : -1) + "," +
         std::to_string(code ? console::Byte(code->scan) : -1) + "," + std::to_string(HotKey(key)) +
         "]";
}

std::vector<pc::KeyEvent> Keys(const std::string& line) {
  std::istringstream words(line);
  std::string kind;
  words >> kind;
  if (kind == "bytes") {
    std::string hex;
    words >> hex;
    common::KeyDecoder decoder;  // a new one: no key is held from the line before
    common::DecodedInput out;
    decoder.Feed(FromHex(hex), out);
    decoder.Flush(out);
    return out.keys;
  }
  int make = 0, extended = 0, ch = 0, shift = 0, ctrl = 0, alt = 0;
  words >> make >> extended >> ch >> shift >> ctrl >> alt;
  return {pc::KeyEvent{static_cast<pc::MakeCode>(make),
                       extended != 0,
                       static_cast<std::uint8_t>(ch),
                       {shift != 0, ctrl != 0, alt != 0}}};
}

}  // namespace

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    std::string answer = "[";
    for (const pc::KeyEvent& key : Keys(line)) {
      if (key.action != pc::KeyAction::kPress) continue;
      if (answer.size() > 1) answer += ",";
      answer += Described(key);
    }
    std::cout << answer << "]\n";
  }
}
