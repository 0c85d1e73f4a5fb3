/*
 * Repeats write() from where the last call stopped until every byte is out or an error ends it.
 */
#include "platform/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::uint64_t WriteAll(int fd, std::string_view bytes) {
  std::uint64_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::uint64_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full descriptor is waited on without a time limit, not spun on.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

}  // namespace platform
