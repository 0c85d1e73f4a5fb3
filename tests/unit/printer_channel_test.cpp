/*
 * Runs PrinterChannel against an in-memory device and compares the exact bytes that reach it. A
 * table of steps is replayed on a fresh channel for each case, covering line breaks at column 80,
 * the line feed added after a carriage return, and the column left behind. The other channel tests
 * count opens, write attempts and closes to pin down when the device is touched and what a failure
 * leaves printed. Device failures surface as thrown ServiceFailure codes, which one helper turns
 * into values that can be compared.
 */
#include "console/printer_channel.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/error_codes.hpp"
#include "test_text.hpp"

namespace console {
namespace {

using pc::PrinterStatus;

// An in-memory printer that keeps what it was given and can fail at the open or
// at the n-th write attempt (counted from 1).
class FakePrinter final : public pc::PrinterDevice {
 public:
  PrinterStatus Open() override {
    // Counted before the status is returned, so a refused open counts too.
    ++open_calls;
    return open_status;
  }
  PrinterStatus WriteByte(std::uint8_t byte) override {
    ++write_attempts;
    // The attempt is already counted here, so a value of 1 fails the very first write. The failing
    // byte is not kept, which leaves `bytes` one shorter than `write_attempts`.
    if (fail_at_write && write_attempts == *fail_at_write) return write_failure;
    bytes.push_back(static_cast<char>(byte));
    return PrinterStatus::kOk;
  }
  void Close() override { ++close_calls; }

  PrinterStatus open_status = PrinterStatus::kOk;
  std::optional<int> fail_at_write;
  // Set this together with `fail_at_write`: left at kOk, the chosen write would report success
  // while its byte is missing from `bytes`.
  PrinterStatus write_failure = PrinterStatus::kOk;

  std::string bytes;
  int open_calls = 0;
  int write_attempts = 0;
  int close_calls = 0;
};

// One call on the channel held as plain data, so that a table can list calls before any channel
// exists.
struct Step {
  enum class Kind { kText, kTextThenLineEnd, kEcho } kind;
  std::string text;

  // A text goes out in a single Send, so the channel knows its whole length and can break the line
  // before it. Echo gets one byte at a time and cannot look ahead, which is why the same 30
  // letters at column 60 give different bytes in the two forms.
  void ApplyTo(PrinterChannel& channel) const {
    switch (kind) {
      case Kind::kText: channel.Send(text, false); break;
      case Kind::kTextThenLineEnd: channel.Send(text, true); break;
      case Kind::kEcho:
        for (const char c : text) channel.Echo(static_cast<std::uint8_t>(c));
        break;
    }
  }
};

Step Text(std::string text) { return {Step::Kind::kText, std::move(text)}; }
Step Line(std::string text) { return {Step::Kind::kTextThenLineEnd, std::move(text)}; }
Step Echo(std::string bytes) { return {Step::Kind::kEcho, std::move(bytes)}; }

struct StreamCase {
  const char* name;
  std::vector<Step> setup;  // brings the channel to its starting column
  std::vector<Step> steps;
  std::string expected;  // the bytes of `steps` alone
  // Counted from 0: after "ABCDE" it is 5, and after the 80th character it is back at 0.
  int column_after;
};

// A std::string rather than a literal, so that `kCrLf + "C"` joins text; two literals cannot be
// added.
const std::string kCrLf = "\r\n";

// An item that would pass column 80 starts on a new line, unless it already starts at column 0.
// From column 60, 21 letters would reach 81, so CR LF comes first; 20 letters reach exactly 80,
// stay on the line, and CR LF follows them. A line end after such a full line therefore gives a
// second CR LF.
std::vector<StreamCase> StreamCases() {
  // A full line. The pattern runs through the alphabet, so the 81st letter is C (80 = 3 * 26 + 2),
  // the one expected after the break.
  const std::string eighty = Letters(80, 'A');
  return {
      {"daily result block",
       {},
       {Line(""), Text("YOUR DAILY 3 PICK IS: "), Text("550"), Text(" "), Line(""), Line("")},
       kCrLf + "YOUR DAILY 3 PICK IS: 550 " + kCrLf + kCrLf,
       0},
      {"form feed with line end", {Text("ABCDE")}, {Line(CharacterCodeText(12))}, "\f" + kCrLf, 0},
      {"form feed keeps the column", {Text("ABCDE")}, {Text("\f")}, "\f", 5},
      {"81 characters at column 0", {}, {Text(Letters(81, 'A'))}, eighty + kCrLf + "C", 1},
      {"30 characters at column 60 break first",
       {Text(Letters(60, 'A'))},
       {Text(Letters(30, 'A'))},
       kCrLf + Letters(30, 'A'),
       30},
      {"21 characters at column 60 break first",
       {Text(Letters(60, 'A'))},
       {Text(Letters(21, 'A'))},
       kCrLf + Letters(21, 'A'),
       21},
      {"20 characters at column 60 fill the line",
       {Text(Letters(60, 'A'))},
       {Text(Letters(20, 'A'))},
       Letters(20, 'A') + kCrLf,
       0},
      {"empty item with line end at column 5", {Text("ABCDE")}, {Line("")}, kCrLf, 0},
      {"empty item alone at column 79 sends nothing", {Text(Letters(79, 'A'))}, {Text("")}, "", 79},
      {"CR inside a text", {}, {Text("AB\rCD")}, "AB" + kCrLf + "CD", 2},
      {"CR at the end of a text, then line end", {}, {Line("AB\r")}, "AB" + kCrLf + kCrLf, 0},
      {"LF of a text after its CR still goes out",
       {},
       {Text("AB\r\nCD")},
       "AB" + kCrLf + "\nCD",
       2},
      {"item ending at column 80, then line end", {}, {Line(eighty)}, eighty + kCrLf + kCrLf, 0},
      {"characters from 128 up are printable",
       {},
       {Text(std::string(81, '\xDB'))},
       std::string(80, '\xDB') + kCrLf + "\xDB",
       1},
      {"backspace steps back", {}, {Text("AB\bC")}, "AB\bC", 2},
      {"backspace at column 0 stays at 0", {}, {Text("\b" + eighty)}, "\b" + eighty + kCrLf, 0},
      {"other control bytes keep the column", {Text("ABCDE")}, {Text("\t\x1b\n")}, "\t\x1b\n", 5},
      {"echo of characters and CR", {}, {Echo("AB\r")}, "AB" + kCrLf, 0},
      {"echo of a lone LF", {Text("AB")}, {Echo("\n")}, "\n", 2},
      {"echo breaks at 80 like any byte",
       {Text(Letters(60, 'A'))},
       {Echo(Letters(30, 'A'))},
       Letters(20, 'A') + kCrLf + Letters(30, 'A').substr(20),
       10},
  };
}

TEST(PrinterChannelTest, ByteStreams) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    // Declared before the channel that works on it, so it outlives the channel. Both are new for
    // each case, which starts the column at 0 and the device unopened.
    FakePrinter printer;
    PrinterChannel channel(printer);
    for (const Step& step : c.setup) step.ApplyTo(channel);
    // The setup prints too: after "ABCDE" this is 5, and the comparison starts at the sixth byte.
    const std::size_t before = printer.bytes.size();
    for (const Step& step : c.steps) step.ApplyTo(channel);
    EXPECT_EQ(printer.bytes.substr(before), c.expected);
    EXPECT_EQ(channel.column(), c.column_after);
  }
}

struct FailureCase {
  PrinterStatus status;
  ErrorCode code;
};

// Each failing status with the code it must be thrown as; kOk is absent because it throws nothing.
constexpr FailureCase kFailures[] = {
    {PrinterStatus::kUnavailable, ErrorCode::kDeviceUnavailable},
    {PrinterStatus::kNotReady, ErrorCode::kDeviceTimeout},
    {PrinterStatus::kOutOfPaper, ErrorCode::kOutOfPaper},
    {PrinterStatus::kFault, ErrorCode::kDeviceFault},
    {PrinterStatus::kRefused, ErrorCode::kPermissionDenied},
    {PrinterStatus::kIoError, ErrorCode::kDeviceIoError},
};

// Gives nullopt when nothing is thrown, which equals no code, so a missing failure fails the
// comparison. Exceptions of other types pass through and fail the test.
std::optional<ErrorCode> FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ServiceFailure& failure) {
    return failure.code;
  }
  return std::nullopt;
}

TEST(PrinterChannelTest, FailedOpenThrowsBeforeAnyByte) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(static_cast<int>(c.code));
    FakePrinter printer;
    printer.open_status = c.status;
    PrinterChannel channel(printer);
    EXPECT_EQ(FailureOf([&] { channel.Send("AB", true); }), c.code);
    EXPECT_EQ(printer.write_attempts, 0);
    // The channel must not count as open after a refused open.
    EXPECT_FALSE(channel.is_open());
  }
}

TEST(PrinterChannelTest, FailedWriteThrowsAfterTheBytesBeforeIt) {
  // "AB\r" with a line end is six writes: A B 13 10 13 10; fail at each in turn.
  const std::string all = "AB" + kCrLf + kCrLf;
  for (const FailureCase& c : kFailures) {
    for (int failing = 1; failing <= static_cast<int>(all.size()); ++failing) {
      SCOPED_TRACE(testing::Message()
                   << "error " << static_cast<int>(c.code) << ", write " << failing);
      FakePrinter printer;
      printer.fail_at_write = failing;
      printer.write_failure = c.status;
      PrinterChannel channel(printer);
      EXPECT_EQ(FailureOf([&] { channel.Send("AB\r", true); }), c.code);
      // With the fourth write failing, "AB" and the first CR have been accepted, which is three
      // bytes.
      EXPECT_EQ(printer.bytes, all.substr(0, static_cast<std::size_t>(failing - 1)));
      // Equal counts show that the failing byte is not retried and that nothing after it is tried.
      EXPECT_EQ(printer.write_attempts, failing);
    }
  }
}

TEST(PrinterChannelTest, OpensAtTheFirstByteOnly) {
  FakePrinter printer;
  PrinterChannel channel(printer);
  // This call puts out no byte, so it must not open the device.
  channel.Send("", false);
  EXPECT_EQ(printer.open_calls, 0);
  EXPECT_FALSE(channel.is_open());

  channel.Send("A", false);
  channel.Send("B", true);
  channel.Echo('C');
  // Three calls that print share the one open made for the first byte.
  EXPECT_EQ(printer.open_calls, 1);
  EXPECT_TRUE(channel.is_open());

  channel.Close();
  EXPECT_EQ(printer.close_calls, 1);
  EXPECT_FALSE(channel.is_open());
  EXPECT_EQ(printer.bytes, "AB" + kCrLf + "C");
}

TEST(PrinterChannelTest, NeverOpenedWhenNothingIsSent) {
  FakePrinter printer;
  PrinterChannel channel(printer);
  // Closing a channel that never opened must not reach the device.
  channel.Close();
  EXPECT_EQ(printer.open_calls, 0);
  EXPECT_EQ(printer.close_calls, 0);
}

// Before the open too: the screen is shown while a printer that does not answer is
// waited for.
TEST(PrinterChannelTest, HookRunsBeforeTheOpenAndEachDeviceWrite) {
  FakePrinter printer;
  PrinterChannel channel(printer);
  std::vector<std::pair<int, std::size_t>> seen_at_hook;  // opens, bytes written
  channel.Connect({.before_write = [&] {
    seen_at_hook.emplace_back(printer.open_calls, printer.bytes.size());
  }});
  channel.Send("AB", true);  // A B 13 10, the line end's own LF suppressed
  // Five calls for four bytes: the first, with no open yet, comes before the open, and the rest
  // come before each write. A hook run after the write would see {1, 1} where {1, 0} is expected.
  EXPECT_EQ(seen_at_hook,
            (std::vector<std::pair<int, std::size_t>>{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}));
}

TEST(PrinterChannelTest, CharacterText) {
  // Built with a length because a literal "\0" would convert to an empty string; code 0 must give
  // one real byte.
  EXPECT_EQ(CharacterCodeText(0), std::string(1, '\0'));
  EXPECT_EQ(CharacterCodeText(12), "\f");
  EXPECT_EQ(CharacterCodeText(255), "\xFF");
  // -1 and 256 lie just outside the accepted range of 0 to 255.
  for (const int code : {-1, 256, 1000}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(FailureOf([&] { CharacterCodeText(code); }), ErrorCode::kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace console
