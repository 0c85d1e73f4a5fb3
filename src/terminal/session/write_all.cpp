#include "terminal/session/write_all.hpp"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace terminal {
namespace {

std::int64_t NowMs() {
  timespec now{};
  // The monotonic clock cannot fail on Linux; if it did, every deadline is over, so that
  // nothing waits for ever.
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) return INT64_MAX / 2;
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// How long poll may wait: the rest of the deadline, or for ever without one.
int PollTimeout(std::int64_t until_ms) {
  if (until_ms < 0) return -1;
  const std::int64_t left = until_ms - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The two names are one value on Linux, but need not be.
bool WouldBlock(int error) {
#if EAGAIN == EWOULDBLOCK
  return error == EAGAIN;
#else
  return error == EAGAIN || error == EWOULDBLOCK;
#endif
}

}  // namespace

WriteOutcome WriteAll(int fd, std::string_view bytes, int deadline_ms) {
  const int saved_errno = errno;
  const std::int64_t until_ms = deadline_ms < 0 ? -1 : NowMs() + deadline_ms;
  WriteOutcome outcome;
  while (outcome.written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + outcome.written, bytes.size() - outcome.written);
    if (n > 0) {
      outcome.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && WouldBlock(errno)) {
      pollfd p{fd, POLLOUT, 0};
      const int timeout = PollTimeout(until_ms);
      const int ready = timeout == 0 ? 0 : ::poll(&p, 1, timeout);
      if (ready == 0) {
        outcome.error = ETIMEDOUT;
        break;
      }
      if (ready < 0 && errno != EINTR) {
        outcome.error = errno;
        break;
      }
      continue;
    }
    outcome.error = n == 0 ? EIO : errno;  // the terminal is gone, the disk full, ...
    break;
  }
  errno = saved_errno;
  return outcome;
}

WriteOutcome WriteWithin(int fd, std::string_view bytes, int deadline_ms) {
  const int saved_errno = errno;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const WriteOutcome outcome = WriteAll(fd, bytes, deadline_ms);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
  errno = saved_errno;
  return outcome;
}

}  // namespace terminal
