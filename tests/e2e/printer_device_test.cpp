/*
 * Drives the character device printer directly, without the program around it, against
 * pseudo-terminals, /dev/full and paths that are no character device, and checks the status each
 * open and write returns. In the pseudo-terminal tests the bytes go in through the slave path and
 * are read back from the master. A printer has to be opened before it takes bytes; a write without
 * a successful open is expected to report kUnavailable. A separate table test covers how
 * NUMINO_PRINTER_TIMEOUT is read and what is said about a bad value.
 */
#include "terminal/printer/character_device_printer.hpp"
#include "scoped_environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <chrono>
#include <optional>
#include <string>

namespace terminal {
namespace {

namespace fs = std::filesystem;

// Owns one descriptor and closes it once: copying is deleted, and Reset() leaves -1 behind, so the
// destructor after an early Reset() closes nothing.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(); }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A pseudo-terminal in its default (cooked) settings: what the printer writes to
// the slave path comes out of the master.
struct Pty {
  Pty() {
    int master_fd = -1;
    int slave_fd = -1;
    char name[256] = {};
    // On failure both pointers stay null, which is why the tests assert on `master` before using
    // anything else here.
    if (openpty(&master_fd, &slave_fd, name, nullptr, nullptr) == 0) {
      master = std::make_unique<FileDescriptor>(master_fd);
      slave = std::make_unique<FileDescriptor>(slave_fd);
      slave_path = name;
    }
  }
  // Reads exactly `count` bytes; gives up after a generous pause so that a
  // missing byte fails the test instead of hanging it.
  std::string Read(std::size_t count) const {
    std::string bytes;
    while (bytes.size() < count) {
      pollfd ready{master->get(), POLLIN, 0};
      // The 5000 ms limit applies to each wait, not to the whole read. A timeout or an error ends
      // the loop, and the caller gets the shorter string to compare.
      if (poll(&ready, 1, 5000) != 1) break;
      char buffer[64];
      // Never asks for more than is still missing, so bytes beyond `count` stay in the line for a
      // later Read.
      const ssize_t n = read(master->get(), buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  std::unique_ptr<FileDescriptor> master;
  // Kept open so that the line outlives the printer's own Close(): on Linux, reading the master
  // fails once no slave descriptor is left.
  std::unique_ptr<FileDescriptor> slave;
  std::string slave_path;
};

// Stops at the first byte that is refused and returns its status; the bytes before it have already
// been sent.
pc::PrinterStatus WriteAll(pc::PrinterDevice& printer, const std::string& bytes) {
  for (const char c : bytes) {
    const pc::PrinterStatus status = printer.WriteByte(static_cast<std::uint8_t>(c));
    if (status != pc::PrinterStatus::kOk) return status;
  }
  return pc::PrinterStatus::kOk;
}

TEST(CharacterDevicePrinterTest, PtySlaveReceivesEveryByteUnchanged) {
  Pty pty;
  ASSERT_NE(pty.master, nullptr) << "openpty failed";
  CharacterDevicePrinter printer(pty.slave_path);
  ASSERT_EQ(printer.Open(), pc::PrinterStatus::kOk);

  // Cooked output would turn each 13 10 into 13 13 10; tabs and 0xFF must pass too.
  const std::string sent = "\r\nAB\t\xFF\r\n\f\r\n";
  ASSERT_EQ(WriteAll(printer, sent), pc::PrinterStatus::kOk);
  // `sent` is 11 bytes with three line feeds. Cooked output would make it 14, and the first 11
  // read back would already differ at the second byte.
  EXPECT_EQ(pty.Read(sent.size()), sent);
}

TEST(CharacterDevicePrinterTest, PtyWithoutMasterIsAnIoError) {
  Pty pty;
  ASSERT_NE(pty.master, nullptr) << "openpty failed";
  CharacterDevicePrinter printer(pty.slave_path);
  ASSERT_EQ(printer.Open(), pc::PrinterStatus::kOk);
  // Closed only after Open() has succeeded, so the error has to come from the write. Writing to a
  // slave whose master is gone fails with EIO.
  pty.master->Reset();
  EXPECT_EQ(printer.WriteByte('A'), pc::PrinterStatus::kIoError);
}

// /dev/full opens normally and fails each write with ENOSPC, so the condition can only show at
// WriteByte.
TEST(CharacterDevicePrinterTest, FullDeviceIsOutOfPaperAtTheFirstWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CharacterDevicePrinter printer("/dev/full");
  ASSERT_EQ(printer.Open(), pc::PrinterStatus::kOk);
  EXPECT_EQ(printer.WriteByte('A'), pc::PrinterStatus::kOutOfPaper);
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "numino-printer-XXXXXX").string();
    // mkdtemp replaces the X's in place. If it fails, `path_` stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(CharacterDevicePrinterTest, AnythingButACharacterDeviceIsUnavailable) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const fs::path regular_file = folder.path() / "printer.txt";
  // Creates the file empty, so the size check at the end shows that neither Open() nor WriteByte()
  // put anything in it.
  std::ofstream(regular_file).flush();
  // Opening a FIFO without a reader would wait for one for ever.
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  for (const fs::path& path : {folder.path() / "missing", regular_file, folder.path(), fifo}) {
    SCOPED_TRACE(path.string());
    CharacterDevicePrinter printer(path.string());
    EXPECT_EQ(printer.Open(), pc::PrinterStatus::kUnavailable);
    EXPECT_EQ(printer.WriteByte('A'), pc::PrinterStatus::kUnavailable);
  }
  EXPECT_EQ(fs::file_size(regular_file), 0U);
}

TEST(CharacterDevicePrinterTest, ReopensAfterClose) {
  Pty pty;
  ASSERT_NE(pty.master, nullptr) << "openpty failed";
  CharacterDevicePrinter printer(pty.slave_path);
  ASSERT_EQ(printer.Open(), pc::PrinterStatus::kOk);
  printer.Close();
  EXPECT_EQ(printer.WriteByte('A'), pc::PrinterStatus::kUnavailable);
  ASSERT_EQ(printer.Open(), pc::PrinterStatus::kOk);
  ASSERT_EQ(printer.WriteByte('B'), pc::PrinterStatus::kOk);
  // Reading "B" first also proves that the 'A' refused while closed was not kept and sent after
  // reopening.
  EXPECT_EQ(pty.Read(1), "B");
}

TEST(PrinterTimeoutTest, ThirtySecondsUnlessTheVariableGivesAPositiveNumber) {
  struct Case {
    const char* value;
    std::chrono::milliseconds timeout;
    bool complained;  // a line on standard error names the variable and the 30 used
  };
  // Unset and empty both mean the default, without complaint. Fractions count, so "0.25" is 250
  // ms, and 86400 (24 hours) is the largest value taken: 86401 falls back to 30 s. A number
  // followed by a unit, as in "5s", is refused whole rather than read as 5.
  const Case cases[] = {
      {nullptr, std::chrono::seconds(30), false}, {"", std::chrono::seconds(30), false},
      {"2", std::chrono::seconds(2), false},      {"0.25", std::chrono::milliseconds(250), false},
      {"86400", std::chrono::hours(24), false},   {"0", std::chrono::seconds(30), true},
      {"-1", std::chrono::seconds(30), true},     {"5s", std::chrono::seconds(30), true},
      {"1s", std::chrono::seconds(30), true},     {"abc", std::chrono::seconds(30), true},
      {"nan", std::chrono::seconds(30), true},    {"inf", std::chrono::seconds(30), true},
      {"86401", std::chrono::seconds(30), true},  {"\x1b[2J", std::chrono::seconds(30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    // nullopt leaves the variable unset, which is a different case from setting it to an empty
    // string.
    const ScopedEnvironment env(
        {{"NUMINO_PRINTER_TIMEOUT",
          c.value == nullptr ? std::nullopt : std::optional<std::string>(c.value)}});
    EXPECT_EQ(common::PrinterTimeoutFromEnvironment(), c.timeout);
    const std::string complaint = common::PrinterTimeoutComplaint();
    if (!c.complained) {
      EXPECT_EQ(complaint, "");
      continue;
    }
    EXPECT_TRUE(complaint.starts_with("numino: NUMINO_PRINTER_TIMEOUT=")) << complaint;
    EXPECT_TRUE(complaint.ends_with("' is not a number of seconds; using 30\n")) << complaint;
    // Together with the ending checked above, this makes the complaint exactly one line, whatever
    // the value held.
    EXPECT_EQ(std::count(complaint.begin(), complaint.end(), '\n'), 1) << complaint;
    EXPECT_EQ(complaint.find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
  }
}

// A printer that stops taking bytes is not waited for without end.
TEST(CharacterDevicePrinterTest, ALineThatTakesNothingTimesOut) {
  Pty pty;
  ASSERT_NE(pty.master, nullptr) << "openpty failed";
  CharacterDevicePrinter printer(pty.slave_path, std::chrono::milliseconds(200));
  ASSERT_EQ(printer.Open(), pc::PrinterStatus::kOk);
  pc::PrinterStatus status = pc::PrinterStatus::kOk;
  std::size_t taken = 0;
  // Nobody reads the master: the line's buffer fills, then the write must give up.
  while (status == pc::PrinterStatus::kOk && taken < 1'000'000) {
    // The byte cap ends the loop even if the line never fills; `status` is then still kOk and the
    // check below fails instead of the test hanging.
    status = printer.WriteByte('x');
    if (status == pc::PrinterStatus::kOk) ++taken;
  }
  EXPECT_EQ(status, pc::PrinterStatus::kNotReady) << taken << " bytes taken";
  // Some bytes must have been accepted first, so the timeout comes from a line that filled up and
  // not from one that never worked.
  EXPECT_GT(taken, 0U);
}

}  // namespace
}  // namespace terminal
