// Any sends, echoes, closes and device failures through the printer channel.
#include "checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunForFuzzer(fuzz::CheckPrinterChannel, data, size);
}
