/*
 * Turns text into single printer bytes and tracks the print column so that lines break at 80. Send
 * decides whether an item needs a fresh line, then passes its bytes to SendByte, which Echo calls
 * directly. SendByte opens the device on demand and updates column_ and cr_flag_ around each
 * Write. A device status other than kOk is thrown as a ServiceFailure.
 */
#include "console/printer_channel.hpp"

#include "console/error_codes.hpp"

namespace console {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kFirstPrintable = 32;

ErrorCode ErrorFor(pc::PrinterStatus status) {
  using pc::PrinterStatus;
  switch (status) {
    case PrinterStatus::kNotReady: return ErrorCode::kDeviceTimeout;
    case PrinterStatus::kOutOfPaper: return ErrorCode::kOutOfPaper;
    case PrinterStatus::kFault: return ErrorCode::kDeviceFault;
    case PrinterStatus::kRefused: return ErrorCode::kPermissionDenied;
    case PrinterStatus::kIoError: return ErrorCode::kDeviceIoError;
    case PrinterStatus::kOk:
    case PrinterStatus::kUnavailable: break;
  }
  return ErrorCode::kDeviceUnavailable;
}

void ThrowIfFailed(pc::PrinterStatus status) {
  if (status != pc::PrinterStatus::kOk) throw ServiceFailure{ErrorFor(status)};
}

int NextColumn(int column, std::uint8_t byte) {
  if (byte >= kFirstPrintable) return column + 1;
  if (byte == kCarriageReturn) return 0;
  if (byte == kBackspace) return column > 0 ? column - 1 : 0;
  return column;
}

}  // namespace

PrinterChannel::PrinterChannel(pc::PrinterDevice& device) : device_(device) {}

void PrinterChannel::Send(std::string_view text, bool line_end) {
  // An item that does not fit moves whole to a new line: at column 75, 5 bytes stay and 6 do not.
  // At column 0 a break would gain nothing, so a longer item wraps in SendByte.
  if (!text.empty() && column_ != 0 && text.size() > static_cast<std::size_t>(kWidth - column_)) {
    SendLineEnd();
  }
  for (const char c : text) SendByte(static_cast<std::uint8_t>(c));
  if (line_end) SendLineEnd();
}

void PrinterChannel::Echo(std::uint8_t byte) { SendByte(byte); }

void PrinterChannel::Close() {
  if (!open_) return;
  device_.Close();
  open_ = false;
}

// The line end is a CR whose LF the byte rule writes at once; the LF that
// follows it here only marks the end and must not reach the printer twice.
void PrinterChannel::SendLineEnd() {
  in_line_end_ = true;
  SendByte(kCarriageReturn);
  SendByte(kLineFeed);
  in_line_end_ = false;
}

void PrinterChannel::SendByte(std::uint8_t byte) {
  if (!open_) {
    if (hooks_.before_write)
      hooks_.before_write();  // the screen is up to date while the open waits
    ThrowIfFailed(device_.Open());
    // Set only after a successful open, so a failed one is tried again at the next byte.
    open_ = true;
  }
  // Only the channel's own LF is held back: 13 then 10 inside an item goes out as CR LF LF.
  const bool already_out = byte == kLineFeed && in_line_end_ && cr_flag_;
  if (!already_out) Write(byte);
  column_ = NextColumn(column_, byte);
  cr_flag_ = byte == kCarriageReturn;
  if (cr_flag_) Write(kLineFeed);
  if (byte >= kFirstPrintable && column_ >= kWidth) {
    Write(kCarriageReturn);
    Write(kLineFeed);
    column_ = 0;
  }
}

void PrinterChannel::Write(std::uint8_t byte) {
  if (hooks_.before_write) hooks_.before_write();
  ThrowIfFailed(device_.WriteByte(byte));
}

std::string CharacterCodeText(int code) {
  if (code < 0 || code > 255) throw ServiceFailure{ErrorCode::kIllegalFunctionCall};
  // Code 0 gives one zero byte, not an empty text.
  return std::string(1, static_cast<char>(code));
}

}  // namespace console
