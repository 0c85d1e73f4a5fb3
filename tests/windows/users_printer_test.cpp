// The user's printer on Windows against real Windows objects of the test's own: a file,
// and a named pipe that takes a byte and then nothing more (a printer that stops
// answering), which must give Device timeout by the deadline rather than a hang.
#include "windows/windows_printer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using pc::PrinterStatus;

class UsersPrinterTest : public testing::Test {
 protected:
  void TearDown() override { _putenv_s("NUMINO_PRINTER", ""); }
  static void Choose(const std::string& name) { _putenv_s("NUMINO_PRINTER", name.c_str()); }
};

TEST_F(UsersPrinterTest, AFileGetsExactlyTheBytesAndIsMadeAnewEachRun) {
  const std::string path = testing::TempDir() + "numino-printed.bin";
  std::ofstream(path) << "an older run's paper";  // closed at the statement's end
  Choose(path);
  windows::UsersPrinter printer(std::chrono::milliseconds(2000));
  ASSERT_EQ(printer.Open(), PrinterStatus::kOk);
  for (const char c : std::string("AB\r\n\f")) {
    ASSERT_EQ(printer.WriteByte(static_cast<std::uint8_t>(c)), PrinterStatus::kOk);
  }
  EXPECT_EQ(printer.CloseForGood(), "");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "AB\r\n\f");
}

TEST_F(UsersPrinterTest, APrinterThatStopsTakingBytesIsADeviceTimeoutByTheDeadline) {
  // An inbound buffer of one byte, never read: a later write waits for ever.
  const HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\numino-silent-printer", PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1, 1, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  Choose("//./pipe/numino-silent-printer");
  windows::UsersPrinter printer(std::chrono::milliseconds(300));
  ASSERT_EQ(printer.Open(), PrinterStatus::kOk);
  PrinterStatus status = PrinterStatus::kOk;
  for (int i = 0; i < 64 && status == PrinterStatus::kOk; ++i) status = printer.WriteByte('x');
  EXPECT_EQ(status, PrinterStatus::kNotReady);
  // Nor does the end wait for the stuck write beyond a deadline of its own.
  EXPECT_NE(printer.CloseForGood(), "");
  CloseHandle(server);
}

TEST_F(UsersPrinterTest, APortWithNothingBehindItIsUnavailable) {
  Choose("LPT8");
  windows::UsersPrinter printer(std::chrono::milliseconds(2000));
  EXPECT_EQ(printer.Open(), PrinterStatus::kUnavailable);
}

}  // namespace
