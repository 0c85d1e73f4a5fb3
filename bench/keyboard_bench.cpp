// The statement boundary: CheckKeyTraps with the menu's six traps armed and nothing
// pending, against a loop that does nothing but keep its counter alive.
#include <benchmark/benchmark.h>

#include <optional>

#include "console/keyboard.hpp"
#include "terminal/keys/wake_counter.hpp"

namespace {

// No keys ever come: the common path of the boundary.
class NoKeys final : public pc::KeySource {
 public:
  void StartWatcher(pc::KeySink&) override {}
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& keyboard) override { keyboard.OnInputEnd(); }
};

void Unused() {}

void BM_EmptyLoop(benchmark::State& state) {
  int statement = 0;
  for (auto _ : state) benchmark::DoNotOptimize(statement);
}
BENCHMARK(BM_EmptyLoop);

void BM_CheckKeyTraps(benchmark::State& state) {
  NoKeys keys;
  terminal::WakeCounter wait;
  console::Keyboard keyboard(keys, wait, /*input_is_terminal=*/true);
  keyboard.ResetKeyTraps();
  for (int key = 1; key <= 6; ++key) {
    keyboard.SetKeyHandler(key, Unused);
    keyboard.KeyTrapOn(key);
  }
  for (auto _ : state) keyboard.CheckKeyTraps();
}
BENCHMARK(BM_CheckKeyTraps);

}  // namespace

BENCHMARK_MAIN();
