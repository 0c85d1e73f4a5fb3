// End-to-end harness on a real Linux virtual console: a child program runs on
// /dev/ttyN as its controlling terminal, keys are pushed into the console's input
// queue (TIOCSTI) and every cell's character and PC attribute byte is read back
// from /dev/vcsaN.
//
//   auto console = e2e::LinuxConsole::Open();   // nullopt (and Unavailable()) when none
//   console->Start({NUMINO_BINARY}, {{"NUMINO_PRINTER", "/dev/null"}});
//   console->Push("\033[[A");
//   ASSERT_TRUE(console->WaitFor([](const PcScreen& s) { ... }, "the result"));
//
// Opening a console resets it (screen, keyboard mode, terminal modes); so does the
// destructor, which also kills a child still running. Each console is taken from a pool
// under an exclusive lock on its device node, which every test run on the machine sees
// (another clone's, one in a chroot that shares /dev), so that runs can go side by side.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vterm_harness.hpp"

namespace e2e {

inline constexpr int kPcRows = 25;
inline constexpr int kPcCols = 80;

// One cell as the PC's text memory holds it: a code page 437 code and an attribute
// byte (blink 0x80, background << 4, foreground).
struct PcCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const PcCell&, const PcCell&) = default;
};

// A whole 80x25 text screen and its cursor (1-based), as the PC would hold it.
struct PcScreen {
  std::array<std::array<PcCell, kPcCols>, kPcRows> cells{};
  int cursor_row = 1;
  int cursor_col = 1;
  static std::size_t Index(int one_based) { return static_cast<std::size_t>(one_based - 1); }
  PcCell& at(int row, int col) { return cells[Index(row)][Index(col)]; }
  const PcCell& at(int row, int col) const { return cells[Index(row)][Index(col)]; }
  std::string Text(int row) const;  // the row's codes, as bytes
  std::string Dump() const;         // rows with their attributes, for messages
};

// The differences between two screens, cell by cell ("" when they are equal).
std::string Differences(const PcScreen& expected, const PcScreen& actual, bool with_cursor);

// libvterm's screen mapped back to the PC: characters to code page 437, palette
// indexes to PC colours, blink to bit 7.
PcScreen PcScreenOf(const Terminal& t);

// Set-1 scan codes of a few keys, for pushing into a console in raw mode.
namespace scan {
inline constexpr std::uint8_t kBreak = 0x80;
inline constexpr std::uint8_t kEsc = 0x01, kEnter = 0x1C, kCtrl = 0x1D, kLeftShift = 0x2A,
                              kAlt = 0x38, kSpace = 0x39, kNumLock = 0x45, kScrollLock = 0x46,
                              kCapsLock = 0x3A, kF1 = 0x3B, kF6 = 0x40, kY = 0x15, kN = 0x31,
                              kZ = 0x2C, kK = 0x25, kA = 0x1E, kBackspace = 0x0E, kPrtSc = 0x37;
// Alt with the E0 arrows: the default keymap's previous and next console.
inline constexpr std::string_view kAltLeft = "\x38\xE0\x4B\xE0\xCB\xB8";
inline constexpr std::string_view kAltRight = "\x38\xE0\x4D\xE0\xCD\xB8";
// A make and its break.
std::string Tap(std::uint8_t make);
// Text typed on the US layout: letters (capitals with Shift), digits, space and the
// control codes 1-26 (Ctrl with a letter).
std::string Typed(std::string_view text);
// Held keys around a tap: Hold({kCtrl}, kF1) is Ctrl down, F1 down, F1 up, Ctrl up.
std::string Chord(std::initializer_list<std::uint8_t> held, std::uint8_t make);
inline constexpr std::string_view kPause = "\xE1\x1D\x45\xE1\x9D\xC5";
// Ctrl+Break: Ctrl down, E0 46 E0 C6, Ctrl up.
inline constexpr std::string_view kCtrlBreak = "\x1D\xE0\x46\xE0\xC6\x9D";
// Ctrl+PrtSc: Ctrl down, E0 37 E0 B7, Ctrl up.
inline constexpr std::string_view kCtrlPrtSc = "\x1D\xE0\x37\xE0\xB7\x9D";
}  // namespace scan

// The console on the machine's screen, taken for a test and always given back: the
// constructor notes it, the destructor shows it again. Only one test at a time may
// hold it (an exclusive lock on /dev/tty0, across processes and test runs).
class ShownConsole {
 public:
  // nullopt when the consoles' states cannot be read or the lock not had (see Unavailable()).
  static std::optional<ShownConsole> Take();
  static std::string Unavailable();
  ShownConsole(ShownConsole&& other) noexcept;
  ShownConsole& operator=(ShownConsole&&) = delete;
  ~ShownConsole();

  int Active() const;  // VT_GETSTATE's active console now
  // VT_ACTIVATE; false (and errno) when the kernel refuses it.
  bool Activate(int number) const;
  // Until `number` is shown; a switch that does not complete fails rather than hangs.
  testing::AssertionResult WaitUntilActive(int number, Timeout timeout = kDefaultTimeout) const;

 private:
  ShownConsole(int saved, int lock_fd) : saved_(saved), lock_fd_(lock_fd) {}
  int saved_ = 0;
  int lock_fd_ = -1;
};

class LinuxConsole {
 public:
  // A free console of the pool, locked and reset; nullopt when the consoles cannot be
  // used here or none comes free in time (see Unavailable()).
  static std::optional<LinuxConsole> Open();
  // Two consoles numbered one after the other, locked and reset, for switching between them.
  static std::optional<std::pair<LinuxConsole, LinuxConsole>> OpenNeighbours();
  // Why the last Open failed, for the skip message.
  static std::string Unavailable();

  LinuxConsole(LinuxConsole&& other) noexcept;
  LinuxConsole& operator=(LinuxConsole&&) = delete;
  ~LinuxConsole();

  int number() const { return number_; }
  int fd() const { return fd_; }

  // Runs argv[0] with the console as its controlling terminal and standard streams;
  // the environment as vterm_harness gives it, with TERM=linux, then `env`. With
  // options.job_control the program is a job of a session leader that stays after the
  // program's end until WaitForExit, so that the end hangs nothing up: what the program
  // left on the console is seen as it is, not as a fresh open shows it.
  void Start(const std::vector<std::string>& argv, const Env& env = {},
             const Options& options = {});
  // Pushes bytes into the console's input queue, one TIOCSTI each.
  void Push(std::string_view bytes);
  PcScreen Read() const;
  testing::AssertionResult WaitFor(const std::function<bool(const PcScreen&)>& done,
                                   std::string_view what, Timeout timeout = kDefaultTimeout);
  // Waits until the console shows `expected`, cell for cell (and its cursor when asked).
  testing::AssertionResult WaitForScreen(const PcScreen& expected, bool with_cursor,
                                         Timeout timeout = kDefaultTimeout);
  std::optional<ExitStatus> WaitForExit(Timeout timeout = kDefaultTimeout);
  // The program itself has ended (also while the session leader of a job stays).
  testing::AssertionResult WaitForProgramEnd(Timeout timeout = kDefaultTimeout);
  void Signal(int sig);  // to the program
  pid_t Pid() const { return job_ > 0 ? job_ : pid_; }

  int KeyboardMode() const;            // KDGKBMODE now
  int SwitchingMode() const;           // VT_GETMODE's mode now
  int Lights() const;                  // KDGETLED now: the lamps of the console shown
  int Locks() const;                   // KDGKBLED's lock states now
  void Write(std::string_view bytes);  // onto the console, as a program would
  int KeyboardModeAtOpen() const { return kb_mode_; }
  // Whatever the last program on it did, undone, as at Open.
  void Reset();
  termios Termios() const;
  termios TermiosAtOpen() const { return termios_; }

 private:
  LinuxConsole(int number, int fd, int lock_fd);
  void Reap(bool block);
  int Control() const;

  int number_ = 0;
  int fd_ = -1;
  int lock_fd_ = -1;  // holds the console's lock: fd_ is replaced when the console hangs up
  int kb_mode_ = 0;
  termios termios_{};
  pid_t pid_ = -1;
  pid_t job_ = -1;    // the program, when it runs as a job of pid_
  int hold_fd_ = -1;  // closed: the session leader of a job may end
  std::optional<ExitStatus> status_;
  PrinterPty* printer_ = nullptr;
};

}  // namespace e2e
