#include "terminal/printer/character_device_printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/lp.h>
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/environment.hpp"
#include "terminal/session/closing_flag.hpp"

namespace terminal {
namespace {

// Every byte passes through unchanged: no output processing (a terminal line
// would turn 13 10 into 13 13 10), 8 data bits, no parity, no flow control.
bool MakeRaw(int fd, termios settings) {
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

pc::PrinterStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOSPC: return pc::PrinterStatus::kOutOfPaper;
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT: return pc::PrinterStatus::kNotReady;
    case EACCES:
    case EPERM:
    case EROFS: return pc::PrinterStatus::kRefused;
    default: return pc::PrinterStatus::kIoError;
  }
}

#ifdef __linux__

// What a parallel port's status lines say about a failed write, if anything.
pc::PrinterStatus StatusFromPortLines(int lines) {
  if ((lines & LP_POUTPA) != 0) return pc::PrinterStatus::kOutOfPaper;
  if ((lines & LP_PSELECD) == 0) return pc::PrinterStatus::kNotReady;
  if ((lines & LP_PERRORP) == 0) return pc::PrinterStatus::kFault;  // active low
  return pc::PrinterStatus::kOk;
}

// The kernel's parallel-port (lp) and USB printer (usblp) drivers.
constexpr unsigned kLpMajor = 6;
constexpr unsigned kUsbLpMajor = 180;

bool IsPrinterPort(const struct stat& info) {
  const unsigned driver = major(info.st_rdev);
  return driver == kLpMajor || driver == kUsbLpMajor;
}

// Without abort-on-error the lp and usblp drivers retry inside write() for as long as
// the paper is out or the printer is off line, and no error would ever show. True when
// the device is a parallel port whose status lines explain failures.
bool PreparePrinterPort(int fd, const struct stat& info) {
  if (IsPrinterPort(info)) ioctl(fd, LPABORT, 1);
  int lines = 0;
  return ioctl(fd, LPGETSTATUS, &lines) == 0;
}

// What the port's lines say, kOk when they say nothing.
pc::PrinterStatus StatusOfPort(int fd) {
  int lines = 0;
  return ioctl(fd, LPGETSTATUS, &lines) == 0 ? StatusFromPortLines(lines) : pc::PrinterStatus::kOk;
}

#else

// Printer ports are the Linux drivers' alone here.
bool PreparePrinterPort(int, const struct stat&) { return false; }
pc::PrinterStatus StatusOfPort(int) { return pc::PrinterStatus::kOk; }

#endif

// Whether the device is the one `path` names.
bool IsDevice(const struct stat& info, const char* path) {
  struct stat named = {};
  return stat(path, &named) == 0 && S_ISCHR(named.st_mode) && named.st_rdev == info.st_rdev;
}

// /dev/ptmx makes a new pseudo-terminal at each open: what is written there goes to a
// line nobody reads.
bool IsPtyMultiplexer(const struct stat& info) { return IsDevice(info, "/dev/ptmx"); }

// The device behind a terminal descriptor: what the kernel says it is (/dev/tty names no
// device of its own), else the node's.
dev_t TerminalDevice(int fd, const struct stat& info) {
#ifdef TIOCGDEV
  unsigned int device = 0;
  if (ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
#endif
  static_cast<void>(fd);
  return info.st_rdev;
}

// Standard input or output is this terminal: the program's own, whose modes are the
// terminal session's to keep and give back.
bool IsProgramsOwnTerminal(int fd, const struct stat& info) {
  // The controlling terminal's own name opens whichever terminal that is.
  if (IsDevice(info, "/dev/tty")) return true;
  const dev_t device = TerminalDevice(fd, info);
  for (const int own : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat own_info = {};
    if (isatty(own) && fstat(own, &own_info) == 0 && S_ISCHR(own_info.st_mode) &&
        TerminalDevice(own, own_info) == device) {
      return true;
    }
  }
  return false;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Why a write failed: what a parallel port's lines say, else the errno.
pc::PrinterStatus StatusOfFailedWrite(int fd, bool parallel_port, int error) {
  if (parallel_port) {
    if (const pc::PrinterStatus port = StatusOfPort(fd); port != pc::PrinterStatus::kOk) {
      return port;
    }
  }
  return StatusFromErrno(error);
}

}  // namespace

CharacterDevicePrinter::CharacterDevicePrinter(std::string path, std::chrono::milliseconds timeout,
                                               const ClosingFlag* closing)
    : path_(std::move(path)), timeout_(timeout), closing_(closing) {}

CharacterDevicePrinter::~CharacterDevicePrinter() { Close(); }

pc::PrinterStatus CharacterDevicePrinter::Open() {
  if (fd_ >= 0) return pc::PrinterStatus::kOk;
  struct stat info = {};
  if (stat(path_.c_str(), &info) != 0 || !S_ISCHR(info.st_mode) || IsPtyMultiplexer(info)) {
    return pc::PrinterStatus::kUnavailable;
  }
  int fd;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return pc::PrinterStatus::kUnavailable;

  // The name may have been replaced between the look and the open.
  const bool device = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && !IsPtyMultiplexer(info);
  // The program's own terminal is printed on as it is: raw already, or the user's.
  const bool separate_line = device && isatty(fd) && !IsProgramsOwnTerminal(fd, info);
  line_modes_kept_ = separate_line && tcgetattr(fd, &line_modes_) == 0;
  if (!device || (separate_line && !(line_modes_kept_ && MakeRaw(fd, line_modes_)))) {
    if (line_modes_kept_) tcsetattr(fd, TCSANOW, &line_modes_);
    line_modes_kept_ = false;
    close(fd);
    return pc::PrinterStatus::kUnavailable;
  }
  parallel_port_ = PreparePrinterPort(fd, info);
  fd_ = fd;
  return pc::PrinterStatus::kOk;
}

// The device stays non-blocking: a write that the device cannot take now waits in
// poll(), which the timeout bounds, and never inside write(). A character device never
// raises SIGPIPE (a pty without its master gives EIO), so a plain write is safe here.
pc::PrinterStatus CharacterDevicePrinter::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) return pc::PrinterStatus::kUnavailable;
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  bool room_reported = false;
  ssize_t written;
  for (;;) {
    written = write(fd_, &byte, 1);
    if (written == 1) return pc::PrinterStatus::kOk;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) break;
    // No room, or nothing taken without a reason: wait until the device takes more.
    const bool closing = closing_ != nullptr && closing_->raised();
    if (closing) deadline = std::min(deadline, closing_->raised_at() + kLineFinish);
    const int left = MillisecondsUntil(deadline);
    if (left == 0) return pc::PrinterStatus::kNotReady;
    // A driver that cannot wait reports room it does not have: retry at a gentle pace.
    if (room_reported) poll(nullptr, 0, std::min(left, 10));
    std::array<pollfd, 2> ready{
        {{fd_, POLLOUT, 0}, {closing_ != nullptr && !closing ? closing_->fd() : -1, POLLIN, 0}}};
    room_reported =
        poll(ready.data(), ready.size(), MillisecondsUntil(deadline)) > 0 && ready[0].revents != 0;
  }
  return StatusOfFailedWrite(fd_, parallel_port_, errno);
}

// The line's modes as they were found, without waiting for what is still on its way.
void CharacterDevicePrinter::Close() {
  if (fd_ < 0) return;
  if (line_modes_kept_) tcsetattr(fd_, TCSANOW, &line_modes_);
  line_modes_kept_ = false;
  close(fd_);
  fd_ = -1;
  parallel_port_ = false;
}

}  // namespace terminal
