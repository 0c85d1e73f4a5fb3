#pragma once
// Writing a whole buffer to a descriptor, the one way every part of the program does it:
// through interruptions, partial writes and a descriptor that is non-blocking. It uses
// write, poll and clock_gettime only, so the signal handlers use it too.
#include <cstddef>
#include <functional>
#include <string_view>

namespace terminal {

struct WriteOutcome {
  std::size_t written = 0;
  int error =
      0;  // 0: everything was written; else the errno that stopped it (ETIMEDOUT: the deadline)
};

inline constexpr int kNoDeadline = -1;

// Writes `bytes` to `fd`. With a deadline (milliseconds from now) a descriptor that takes
// nothing more is given up on when it passes; without one the write waits as long as
// the descriptor makes it. A blocking descriptor can still block inside write(): a
// caller with a deadline makes the descriptor non-blocking first (see WriteWithin).
WriteOutcome WriteAll(int fd, std::string_view bytes, int deadline_ms = kNoDeadline);

// As WriteAll with a deadline, with the descriptor non-blocking for the time of the
// write (its flags are put back after), so that a reader that has stopped reading
// cannot hold the caller past the deadline.
WriteOutcome WriteWithin(int fd, std::string_view bytes, int deadline_ms);

// WriteAll to `fd` as a function of the bytes, for a writer that takes one (the plain
// stream): 0, or the errno that stopped it.
inline std::function<int(std::string_view)> WriterTo(int fd) {
  return [fd](std::string_view bytes) { return WriteAll(fd, bytes).error; };
}

}  // namespace terminal
