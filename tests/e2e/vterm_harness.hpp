// End-to-end harness: a child program in a pseudo-terminal whose output is
// read by a terminal emulator (emulator.hpp), so tests see what a user would see.
//
//   e2e::Terminal t;
//   t.Start({"/usr/bin/some-program"}, {{"NO_COLOR", "1"}}, {.frozen_clock = "2026-12-22
//   12:00:00"}); ASSERT_TRUE(t.WaitForText(1, 30, "MENU")); t.Send(e2e::key::F1);
//   EXPECT_EQ(t.Cell(5, 10).fg, 3);
//   EXPECT_EQ(t.WaitForExit(), e2e::ExitStatus::Code(0));
//
// Coordinates are 1-based rows and columns, as the cursor-position sequence
// counts them. Colours are the terminal's palette indexes (ANSI order: 1 is
// red, 4 is blue), -1 for the default colour, kRgbColour for 24-bit colour.
//
// Everything is single-threaded: output is read only while a call waits
// (WaitFor..., Send, WaitForExit), and every wait blocks in poll() on the
// pty, the child's pidfd and an attached printer, never in a fixed sleep.
// A wait that fails returns an AssertionResult that shows the whole screen.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "emulator.hpp"
#include "typed_keys.hpp"

namespace e2e {

using Timeout = std::chrono::milliseconds;
inline constexpr Timeout kDefaultTimeout = std::chrono::seconds(10);

// Environment changes for the child: a value sets the variable, kUnset removes it.
using Env = std::map<std::string, std::optional<std::string>>;
inline constexpr std::nullopt_t kUnset = std::nullopt;

// Keys as an xterm sends them in its default (normal cursor key) mode: key::F1,
// key::F(5, key::kShift), key::Ctrl('c'), key::Alt("x").
namespace key {
using namespace typed_keys;
}  // namespace key

using emulator::Cell;
using emulator::kDefaultColour;
using emulator::kRgbColour;

struct ExitStatus {
  bool exited = false;  // true: ended with `code`; false: killed by `signal`
  int code = 0;
  int signal = 0;
  static ExitStatus Code(int code) { return {true, code, 0}; }
  static ExitStatus Signal(int signal) { return {false, 0, signal}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// The environment a harness's child runs the program in: this one's, with `term` as
// TERM, the C.UTF-8 locale, nothing that tells of the terminal the tests run in, the
// clock frozen at `frozen_clock` (a faketime time, when not empty), then `env`.
std::vector<std::string> ChildEnvironment(std::string_view term, const Env& env,
                                          const std::string& frozen_clock);

// Bytes with ESC as \e and every other byte outside printable ASCII as \xNN, for messages.
std::string Escaped(std::string_view bytes);

// Fails with a field-by-field description when the modes differ
// (c_iflag, c_oflag, c_cflag, c_lflag and every c_cc slot, like `stty -g`).
testing::AssertionResult SameTermios(const termios& expected, const termios& actual);

// The screen's raw modes as the program sets them: no line editing, echo or signals.
bool IsRaw(const termios& modes);

// A second pty pair standing in for a printer: tell the child Path(), pass the
// pty as Options::printer, and read what was printed from the master. The
// harness keeps the slave open, so the line stays the same device while the
// child opens and closes it; it starts in the kernel's default (cooked) modes.
class PrinterPty {
 public:
  PrinterPty();
  ~PrinterPty();
  PrinterPty(const PrinterPty&) = delete;
  PrinterPty& operator=(const PrinterPty&) = delete;

  const std::string& Path() const { return path_; }
  int MasterFd() const { return master_; }
  // Every byte printed so far (reads what is waiting, never blocks).
  const std::string& Bytes();
  // Waits until at least `count` bytes have arrived.
  testing::AssertionResult WaitForBytes(std::size_t count, Timeout timeout = kDefaultTimeout);
  termios Termios() const;  // the line's current modes
  void Pump();              // reads what is waiting, never blocks

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string bytes_;
};

struct Options {
  int rows = 25;
  int cols = 80;
  // Standard input from a pipe holding these bytes instead of the pty. The
  // pipe is closed after them unless keep_stdin_open (then see WriteStdin).
  // Writes block while the pipe is full (64 KiB the child has not read).
  std::optional<std::string> stdin_bytes{};
  bool keep_stdin_open = false;
  std::string stdin_file{};  // or from this file
  bool close_stdin = false;  // or no standard input at all (`<&-`)
  // Started as a job-control shell starts a job: in a process group of its own, the
  // terminal's foreground one, under a parent in the same session, so that a stop really
  // stops it. Without it the child leads its own session, whose process group is
  // orphaned (as a tmux pane's own command): the kernel discards its stops.
  bool job_control = false;
  // Standard output into a temporary file (see CapturedStdout); the pty
  // stays the controlling terminal and standard error.
  bool capture_stdout = false;
  // Or standard output opened from this path for writing (/dev/full, say).
  std::string stdout_file{};
  // Or standard output into a pipe whose reading end is already closed.
  bool stdout_to_closed_pipe = false;
  bool close_stdout = false;  // or no standard output at all (`>&-`)
  // Non-empty: libfaketime freezes the wall clock at this FAKETIME value
  // (absolute, "2026-12-22 12:00:00.50"; TZ=UTC, monotonic clock left real).
  std::string frozen_clock{};
  // Read while waiting, so the child never blocks on it; must outlive the Terminal.
  PrinterPty* printer = nullptr;
  // Started with these signals ignored, as nohup (SIGHUP) and a non-interactive shell's
  // background job (SIGINT, SIGQUIT) start a program; every other one has its default.
  std::vector<int> ignored_signals{};
  // Signals already pending (blocked) when the child starts: they come at its first
  // moment, before it has set anything up.
  std::vector<int> pending_signals{};
  // Input mode flags set on the terminal before the child starts (`stty inlcr`), beside
  // the kernel's defaults.
  tcflag_t extra_input_modes = 0;
  // Resource limits (soft and hard) set in the child, as `ulimit` does: {RLIMIT_..., value}.
  std::vector<std::pair<int, unsigned long>> limits{};
};

class Terminal {
 public:
  Terminal();   // ignores SIGPIPE in this process: a gone child's pipe must not end the test
  ~Terminal();  // kills a child still running and reaps it
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts argv[0] (searched in PATH) in a new pty of options.rows x cols.
  // The child's environment is this process's with TERM=xterm-256color,
  // LC_ALL=C.UTF-8 and without COLORTERM, NO_COLOR, TMUX, STY, LINES,
  // COLUMNS; `env` is applied last. Throws std::system_error on failure.
  void Start(const std::vector<std::string>& argv, const Env& env = {},
             const Options& options = {});

  // Types bytes as the terminal would (waits until the pty took them all).
  void Send(std::string_view bytes);
  // Standard input pipe (Options::stdin_bytes with keep_stdin_open).
  void WriteStdin(std::string_view bytes);
  void CloseStdin();

  testing::AssertionResult WaitFor(const std::function<bool()>& done, std::string_view what,
                                   Timeout timeout = kDefaultTimeout);
  // `text` shown starting exactly at (row, col).
  testing::AssertionResult WaitForText(int row, int col, std::string_view text,
                                       Timeout timeout = kDefaultTimeout);
  // `text` anywhere on the screen (within one row).
  testing::AssertionResult WaitForText(std::string_view text, Timeout timeout = kDefaultTimeout);
  // Reads all output until the pty closes; nullopt if the child is still running.
  std::optional<ExitStatus> WaitForExit(Timeout timeout = kDefaultTimeout);
  // Waits for the child's end while reading none of its output, as a terminal that has
  // stopped reading; nullopt if the child is still running.
  std::optional<ExitStatus> WaitForExitUnread(Timeout timeout = kDefaultTimeout);
  // Whether a thread of the child is inside write(), for example blocked on a terminal
  // that reads nothing.
  bool ChildIsWriting() const;

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  std::string Row(int row) const;               // UTF-8, Cols() characters
  std::string RowFrom(int row, int col) const;  // from column col to the end
  bool Contains(std::string_view text) const;
  e2e::Cell Cell(int row, int col) const;
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return screen_->CursorVisible(); }
  bool CursorBlink() const { return screen_->CursorBlink(); }
  int CursorShape() const { return screen_->CursorShape(); }  // emulator::kBlockCursor, ...
  bool AltScreen() const { return screen_->AltScreen(); }
  const std::string& Title() const { return screen_->Title(); }
  int Bells() const { return screen_->Bells(); }
  // Every byte the child wrote to the pty, for checking sequences.
  const std::string& RawOutput() const { return raw_; }
  // Last setting of DEC private mode n (CSI ? n h / l) in the raw output.
  std::optional<bool> DecMode(int n) const;
  // Rows numbered and framed, the cursor and its visibility: for messages.
  std::string Dump() const;

  termios TermiosAtStart() const { return termios_at_start_; }
  termios Termios() const;  // the pty's modes now, also after the child ended
  std::string CapturedStdout() const;

  void Resize(int rows, int cols);  // the child gets SIGWINCH
  void Signal(int sig);
  // As the terminal's own keys signal (Ctrl+Z, Ctrl+C): the foreground process group.
  void SignalForeground(int sig);
  // The foreground process group's leader is stopped.
  bool ForegroundStopped() const;
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !status_; }

 private:
  void StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const Options& options);
  bool Pump(std::chrono::steady_clock::time_point until);
  void ReadMaster();
  void WriteMaster();
  void Reap(bool block);

  std::unique_ptr<emulator::Screen> screen_;
  int rows_ = 0;
  int cols_ = 0;
  int master_ = -1;
  int pidfd_ = -1;
  int stdin_pipe_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  bool hung_up_ = false;  // the slave side is closed: no more output can come
  std::string raw_;
  std::string to_master_;  // typed keys and libvterm's replies, in order
  std::string stdout_path_;
  PrinterPty* printer_ = nullptr;
  termios termios_at_start_{};
};

}  // namespace e2e
