#pragma once
// Runs the real application and services in-process: a fake clock, a scripted keyboard
// (keys are typed whenever the program waits for one), an in-memory printer and no
// terminal. Tests read the cell model and the printed bytes.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "key_events.hpp"
#include "pc/frame.hpp"
#include "pc/key_event.hpp"
#include "pc/printer_device.hpp"
#ifdef _WIN32
#include "windows/wake_count.hpp"
#else
#include "terminal/keys/wake_counter.hpp"
#endif

namespace numino_test {

using pc::KeyEvent;

// Keys as a PC keyboard gives them.
using key_events::CharKey;
using key_events::CtrlKey;
using key_events::EnterKey;
using key_events::FunctionKey;
using key_events::Typed;

class MemoryPrinter final : public pc::PrinterDevice {
 public:
  pc::PrinterStatus Open() override;
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override { open = false; }

  std::string bytes;
  bool open = false;
  int opens = 0;
  // Fails with this status at the first write once `fail_after` bytes were written.
  int fail_after = -1;
  pc::PrinterStatus failure = pc::PrinterStatus::kOk;
  bool unavailable = false;                   // Open() fails
  std::function<void(std::size_t)> on_write;  // called with the count before each write
};

class ScriptedKeys final : public pc::KeySource {
 public:
  void StartWatcher(pc::KeySink&) override {}
  std::optional<std::uint8_t> ReadByte() override;
  void Pump(pc::KeySink& keyboard) override;

  std::string stream;  // a redirected standard input
  std::size_t stream_pos = 0;
};

struct ProgramRun {
  // Keys typed at each wait, one group per wait; once they are used up the input ends.
  std::deque<std::vector<KeyEvent>> waits;
  pc::TimeOfDayParts time{12, 0, 0, 0};
  bool input_is_terminal = true;
  bool output_is_terminal = true;
  std::string stream;  // used when the input is not a terminal
  // The state whose value the first draw after the seeding takes (none: as seeded).
  std::optional<std::uint32_t> first_draw_state;

  MemoryPrinter printer;
  ScriptedKeys keys;
  // Each platform's own wait, which the program sleeps on there.
#ifdef _WIN32
  windows::WakeCount wait;
#else
  terminal::WakeCounter wait;
#endif
  // Another key source and its wait instead of the two above, with `at_wait` instead of
  // `waits` (called at each wait with the screen), and `at_end` once the program has
  // ended, before the services go.
  pc::KeySource* other_keys = nullptr;
  pc::Wait* other_wait = nullptr;
  std::function<void(const pc::Frame&)> at_wait;
  std::function<void()> at_end;
  pc::Display* display = nullptr;          // presented to before printer writes and the pause
  std::vector<pc::Frame> frames_at_waits;  // the screen each time the program waited
  pc::Frame final_frame;
  int status = -1;
  bool ended = false;

  // Runs from the seeding to the end of the program.
  void Run();
  // The text of a screen row of the final frame (80 characters).
  std::string Row(int row) const { return RowOf(final_frame, row); }
  static std::string RowOf(const pc::Frame& frame, int row);
  static std::uint8_t AttrOf(const pc::Frame& frame, int row, int col) {
    return frame.at(row, col).attr;
  }
  // Types keys right now (from a hook inside the running program).
  void Type(const std::vector<KeyEvent>& keys_now);

 private:
  console::Console* console_ = nullptr;
};

// The keys that take a run from the title to the idle menu with the given answer.
std::deque<std::vector<KeyEvent>> ToMenu(const std::string& answer);

}  // namespace numino_test
