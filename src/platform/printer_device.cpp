#include "platform/printer_device.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

// Every byte passes through unchanged: no output processing (a terminal line
// would turn 13 10 into 13 13 10), 8 data bits, no parity, no flow control.
bool MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

PrinterStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOSPC: return PrinterStatus::kOutOfPaper;
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT: return PrinterStatus::kNotReady;
    case EACCES:
    case EPERM:
    case EROFS: return PrinterStatus::kRefused;
    default: return PrinterStatus::kIoError;
  }
}

// What a parallel port's status lines say about a failed write, if anything.
PrinterStatus StatusFromPortLines(int lines) {
  if ((lines & LP_POUTPA) != 0) return PrinterStatus::kOutOfPaper;
  if ((lines & LP_PSELECD) == 0) return PrinterStatus::kNotReady;
  if ((lines & LP_PERRORP) == 0) return PrinterStatus::kFault;  // active low
  return PrinterStatus::kOk;
}

}  // namespace

std::string PrinterPathFromEnvironment() {
  const char* path = std::getenv("NUMINO_PRINTER");
  return path != nullptr && *path != '\0' ? path : kDefaultPrinterPath;
}

CharacterDevicePrinter::CharacterDevicePrinter(std::string path) : path_(std::move(path)) {}

CharacterDevicePrinter::~CharacterDevicePrinter() { Close(); }

PrinterStatus CharacterDevicePrinter::Open() {
  if (fd_ >= 0) return PrinterStatus::kOk;
  int fd;
  do {
    fd = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PrinterStatus::kUnavailable;

  struct stat info {};
  const bool usable = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && (!isatty(fd) || MakeRaw(fd));
  if (!usable) {
    close(fd);
    return PrinterStatus::kUnavailable;
  }
  int lines = 0;
  parallel_port_ = ioctl(fd, LPGETSTATUS, &lines) == 0;
  fd_ = fd;
  return PrinterStatus::kOk;
}

// A character device never raises SIGPIPE (a pty without its master gives EIO),
// so a plain write is safe here.
PrinterStatus CharacterDevicePrinter::WriteByte(std::uint8_t byte) {
  if (fd_ < 0) return PrinterStatus::kUnavailable;
  ssize_t written;
  do {
    written = write(fd_, &byte, 1);
  } while (written < 0 && errno == EINTR);
  if (written == 1) return PrinterStatus::kOk;
  // A device that takes nothing without naming a reason is not answering.
  if (written == 0) return PrinterStatus::kNotReady;
  const int error = errno;
  if (parallel_port_) {
    int lines = 0;
    if (ioctl(fd_, LPGETSTATUS, &lines) == 0) {
      const PrinterStatus port = StatusFromPortLines(lines);
      if (port != PrinterStatus::kOk) return port;
    }
  }
  return StatusFromErrno(error);
}

void CharacterDevicePrinter::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  parallel_port_ = false;
}

}  // namespace platform
