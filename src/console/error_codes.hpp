#pragma once
// The fixed error codes that end the program through the error report. Services that
// detect a failure throw ServiceFailure; the application-facing calls turn it into the
// report, with the call site of the application statement as the failure location.
#include <string_view>

namespace console {

enum class ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceIoError = 57,
  kInputPastEndOfFile = 62,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
};

struct ServiceFailure {
  ErrorCode code;
};

// The report's text for a code; "Unprintable error" for a code without one.
std::string_view ErrorMessage(int code);

}  // namespace console
