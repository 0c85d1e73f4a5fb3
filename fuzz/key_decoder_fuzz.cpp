// Terminal bytes, in any split and with timeouts anywhere, through the key decoder.
#include "checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunForFuzzer(fuzz::CheckKeyDecoder, data, size);
}
