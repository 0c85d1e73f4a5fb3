// Random frame changes through the renderer into a terminal emulator, at any size and
// with any capabilities: the emulator shows the frame after every present.
#include "renderer_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunForFuzzer(fuzz::CheckRenderer, data, size);
}
