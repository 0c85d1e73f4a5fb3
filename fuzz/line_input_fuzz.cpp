// Any keys through the prompted line input and the line editor; any text through the
// answer parser.
#include "checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunForFuzzer(fuzz::CheckLineInput, data, size);
}
