/*
 * Turns one or more wakes into a readable state that a poll sees until it is drained. Neither side
 * blocks, and wakes made before a drain merge into one.
 */
#include "terminal/session/wake_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#if !NUMINO_PORTABLE_POSIX
#include <sys/eventfd.h>
#endif

namespace terminal {

#if NUMINO_PORTABLE_POSIX

namespace {

// A wake on a full pipe then fails at once, and the drain's last read fails instead of waiting.
void CloseOnExecNonBlocking(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

WakeDescriptor::WakeDescriptor() {
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  CloseOnExecNonBlocking(ends[0]);
  CloseOnExecNonBlocking(ends[1]);
  read_fd_ = ends[0];
  write_fd_ = ends[1];
}

WakeDescriptor::~WakeDescriptor() {
  ::close(read_fd_);
  ::close(write_fd_);
}

// A full pipe is readable already: the byte that did not fit is not missed.
void WakeDescriptor::Wake() const {
  const int saved_errno = errno;
  const char byte = 1;
  while (::write(write_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

void WakeDescriptor::Drain() const {
  char bytes[64];
  // After 100 wakes this reads 64 bytes, then 36, then fails on the empty pipe and ends.
  while (::read(read_fd_, bytes, sizeof bytes) > 0) {
  }
}

#else

WakeDescriptor::WakeDescriptor() : read_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (read_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  write_fd_ = read_fd_;
}

// Both members hold the one descriptor, so it is closed once.
WakeDescriptor::~WakeDescriptor() { ::close(read_fd_); }

void WakeDescriptor::Wake() const {
  const int saved_errno = errno;
  const std::uint64_t one = 1;
  while (::write(write_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  errno = saved_errno;
}

void WakeDescriptor::Drain() const {
  std::uint64_t count = 0;
  // One read takes the whole count and zeroes it: three wakes read as 3.
  [[maybe_unused]] const ssize_t got = ::read(read_fd_, &count, sizeof count);
}

#endif

}  // namespace terminal
