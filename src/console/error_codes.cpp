/*
 * Looks up the report text for an error code in a fixed table.
 */
#include "console/error_codes.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace console {

namespace {

// The length must match the rows: a spare element would be zeroed and give code 0 an empty text.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 11> kMessages{{
    {ErrorCode::kIllegalFunctionCall, "Illegal function call"},
    {ErrorCode::kOutOfMemory, "Out of memory"},
    {ErrorCode::kOutOfStringSpace, "Out of string space"},
    {ErrorCode::kDeviceTimeout, "Device timeout"},
    {ErrorCode::kDeviceFault, "Device fault"},
    {ErrorCode::kOutOfPaper, "Out of paper"},
    {ErrorCode::kDeviceIoError, "Device I/O error"},
    {ErrorCode::kInputPastEndOfFile, "Input past end of file"},
    {ErrorCode::kDeviceUnavailable, "Device unavailable"},
    {ErrorCode::kPermissionDenied, "Permission denied"},
    {ErrorCode::kDiskNotReady, "Disk not ready"},
}};

}  // namespace

// Takes any number, not only those of ErrorCode: 57 gives "Device I/O error", 58 the fallback. The
// views refer to string literals, so they stay valid.
std::string_view ErrorMessage(int code) {
  const auto* entry = std::find_if(kMessages.begin(), kMessages.end(), [code](const auto& e) {
    return static_cast<int>(e.first) == code;
  });
  return entry != kMessages.end() ? entry->second : "Unprintable error";
}

}  // namespace console
