/*
 * Runs the program inside the test process with its devices replaced by in-memory ones. Run()
 * builds the console from the fields a test has set, then hooks each keyboard wait: the screen is
 * recorded there, and the next group of keys is typed or the test's own callback takes over.
 * Printed bytes collect in the printer, and the last screen and exit status are kept for checks
 * after the run.
 */
#include "program_fixture.hpp"

#include "app/program_wide.hpp"
#include "console/statements.hpp"
#include "program/run.hpp"

namespace numino_test {

using pc::MakeCode;

namespace {

// The state one step of the generator takes to `state`: the multiplier is odd, so it
// has an inverse modulo 2^24 (Newton's iteration, each step doubling the correct bits).
std::uint32_t StateBefore(std::uint32_t state) {
  using console::RandomSource;
  std::uint32_t inverse = RandomSource::kMultiplier;
  // An odd number is its own inverse modulo 8, so the start has 3 correct bits; the steps give 6,
  // 12, 24 and more, covering the 24 needed.
  for (int i = 0; i < 5; ++i) inverse *= 2u - RandomSource::kMultiplier * inverse;
  // Unsigned wraparound in the subtraction is harmless, since 2^24 divides 2^32.
  return ((state - RandomSource::kIncrement) * inverse) % RandomSource::kModulus;
}

}  // namespace

pc::PrinterStatus MemoryPrinter::Open() {
  ++opens;
  if (unavailable) return pc::PrinterStatus::kUnavailable;
  open = true;
  return pc::PrinterStatus::kOk;
}

pc::PrinterStatus MemoryPrinter::WriteByte(std::uint8_t byte) {
  // Runs before the failure check, so a write that is about to fail is reported too.
  if (on_write) on_write(bytes.size());
  // With fail_after at 3, three bytes are stored and the fourth write fails; a negative value
  // disables this.
  if (fail_after >= 0 && static_cast<int>(bytes.size()) >= fail_after) return failure;
  bytes.push_back(static_cast<char>(byte));
  return pc::PrinterStatus::kOk;
}

std::optional<std::uint8_t> ScriptedKeys::ReadByte() {
  if (stream_pos >= stream.size()) return std::nullopt;
  return static_cast<std::uint8_t>(stream[stream_pos++]);
}

// A redirected input decoded as keys: each byte is taken as the key of its code.
void ScriptedKeys::Pump(pc::KeySink& keyboard) {
  const auto byte = ReadByte();
  if (!byte) {
    keyboard.OnInputEnd();
    return;
  }
  KeyEvent key;
  key.ch = *byte;
  keyboard.OnKey(key);
}

void ProgramRun::Type(const std::vector<KeyEvent>& keys_now) {
  for (const auto& key : keys_now) console_->keyboard().OnKey(key);
}

std::string ProgramRun::RowOf(const pc::Frame& frame, int row) {
  std::string text;
  for (int col = 1; col <= pc::kScreenCols; ++col) {
    text.push_back(static_cast<char>(frame.at(row, col).ch));
  }
  return text;
}

void ProgramRun::Run() {
  keys.stream = stream;
  console::ConsoleSetup setup;
  setup.display = display;
  setup.printer = &printer;
  setup.keys = other_keys != nullptr ? other_keys : &keys;
  setup.wait = other_wait != nullptr ? other_wait : &wait;
  setup.clock = [this] { return time; };
  setup.input_is_terminal = input_is_terminal;
  setup.output_is_terminal = output_is_terminal;
  setup.pause_delay = std::chrono::milliseconds(0);
  console::Console services(setup);
  console_ = &services;
  // Starts from the existing hooks so that connecting them again replaces only before_wait.
  console::Keyboard::Hooks hooks = services.keyboard().hooks();
  hooks.before_wait = [this, &services] {
    frames_at_waits.push_back(services.frame());
    if (at_wait) {
      at_wait(services.frame());
      return;
    }
    if (!input_is_terminal) return;
    if (waits.empty()) {
      services.keyboard().OnInputEnd();
      return;
    }
    const auto now = waits.front();
    waits.pop_front();
    Type(now);
  };
  services.keyboard().Connect(hooks);
  app::ResetProgramWide();
  const program::RunEnd end = program::Run(services, [this](console::Console& run) {
    if (first_draw_state) run.random() = console::RandomSource(StateBefore(*first_draw_state));
  });
  // Otherwise status stays at -1.
  if (end.ended) {
    status = end.status;
    ended = true;
  }
  if (at_end) at_end();
  final_frame = services.frame();
  // The console is a local of this function, so Type() works only while Run() is active.
  console_ = nullptr;
}

std::deque<std::vector<KeyEvent>> ToMenu(const std::string& answer) {
  std::deque<std::vector<KeyEvent>> waits;
  waits.push_back({CharKey(' ')});  // the title's key
  waits.push_back(Typed(answer + "\r"));
  return waits;
}

}  // namespace numino_test
