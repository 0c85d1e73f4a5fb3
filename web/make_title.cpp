// Writes the program's first frame (the title, waiting for its key), as JSON, by running
// the program itself against a display that keeps the first frame presented. The page
// embeds it and paints it before the program has compiled; the program's own first
// frame then paints the same cells.
//   make_title > title_frame.json
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.hpp"
#include "pc/display.hpp"
#include "pc/key_source.hpp"
#include "pc/printer_device.hpp"
#include "pc/wait.hpp"
#include "program/run.hpp"

namespace {

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&bytes](std::size_t at) -> unsigned {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0U;
  };
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    const unsigned group = (byte(at) << 16U) | (byte(at + 1) << 8U) | byte(at + 2);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

const char* Flag(bool on) { return on ? "true" : "false"; }

// The first frame, written out; the program is not run any further.
class FirstFrame final : public pc::Display {
 public:
  void Present(pc::Frame& frame) override {
    std::string cells;
    for (const auto& row : frame.cells) {
      for (const pc::Cell& cell : row) {
        cells += static_cast<char>(cell.ch);
        cells += static_cast<char>(cell.attr);
      }
    }
    std::printf(
        "{\n  \"cells\": \"%s\",\n  \"cursor\": {\"row\": %d, \"col\": %d, \"visible\": %s, "
        "\"block\": %s},\n  \"border\": %d,\n  \"waiting\": %s,\n  \"paused\": %s,\n  \"echo\": "
        "%s\n}\n",
        Base64(cells).c_str(), frame.cursor_row, frame.cursor_col, Flag(frame.cursor_visible),
        Flag(frame.cursor_shape == pc::CursorShape::kHalfBlock), frame.border,
        Flag(frame.key_wait == pc::KeyWait::kKey), Flag(frame.key_wait == pc::KeyWait::kPause),
        Flag(frame.printer_echo));
    std::fflush(stdout);
    std::_Exit(0);
  }
  void Bell() override {}
};

// No key comes and nothing is printed: the program presents before it would wait.
class NoKeys final : public pc::KeySource {
 public:
  void StartWatcher(pc::KeySink& /*sink*/) override {}
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& sink) override { sink.OnInputEnd(); }
};

class NoPrinter final : public pc::PrinterDevice {
 public:
  pc::PrinterStatus Open() override { return pc::PrinterStatus::kUnavailable; }
  pc::PrinterStatus WriteByte(std::uint8_t /*byte*/) override {
    return pc::PrinterStatus::kUnavailable;
  }
  void Close() override {}
};

// A wait reached means the program waited before presenting anything: no title to write.
class NoWait final : public pc::Wait {
 public:
  std::uint32_t Load() const override { return 0; }
  void Bump() override {}
  void WaitWhile(std::uint32_t /*seen*/) override { Fail(); }
  void Sleep(std::chrono::milliseconds /*duration*/) override { Fail(); }

 private:
  [[noreturn]] static void Fail() {
    std::fputs("make_title: the program waited before presenting a frame\n", stderr);
    std::_Exit(1);
  }
};

// The title shows no time; the seed is taken from the clock all the same.
pc::TimeOfDayParts Noon() { return {.hours = 12}; }

}  // namespace

int main() {
  FirstFrame display;
  NoKeys keys;
  NoPrinter printer;
  NoWait wait;
  console::Console services(
      {.display = &display, .printer = &printer, .keys = &keys, .wait = &wait, .clock = Noon});
  program::Run(services);
  std::fputs("make_title: the program ended without presenting a frame\n", stderr);
  return 1;
}
