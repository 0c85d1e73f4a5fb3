#pragma once
// LPT1 in the page: every byte goes to the paper view. The printer is always ready
// unless the user switches it off in the page; then it is not there at the first byte
// ("Device unavailable") and not ready at any later one ("Device timeout").
#include <cstdint>

#include "pc/printer_device.hpp"

namespace browser {

class PaperPrinter final : public pc::PrinterDevice {
 public:
  pc::PrinterStatus Open() override;
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override {}
};

}  // namespace browser
