#pragma once
// The printer's deadline, as every printer of every platform counts it.
#include <chrono>
#include <string>

namespace common {

// How long one printer operation (the open or the job's creation, each byte or block,
// the job's end) may take before the printer counts as not answering ("Device
// timeout"): 30 seconds, or NUMINO_PRINTER_TIMEOUT seconds when that is a number > 0
// (a day at most). It is one deadline for the whole operation, however slowly a peer
// trickles.
inline constexpr std::chrono::milliseconds kDefaultPrinterTimeout{30000};
std::chrono::milliseconds PrinterTimeoutFromEnvironment();
// A set NUMINO_PRINTER_TIMEOUT that is no such number, in a line for standard error that
// names it and the seconds used instead; empty when there is nothing to say.
std::string PrinterTimeoutComplaint();

}  // namespace common
