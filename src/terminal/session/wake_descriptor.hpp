#pragma once
// A descriptor that one thread makes readable for another thread's poll (or for a
// signal handler's): an eventfd on Linux, a pipe where the build is the portable one
// (NUMINO_PORTABLE_POSIX), as on macOS and FreeBSD.
namespace terminal {

class WakeDescriptor {
 public:
  // Throws std::system_error when the descriptor cannot be had.
  WakeDescriptor();
  ~WakeDescriptor();
  WakeDescriptor(const WakeDescriptor&) = delete;
  WakeDescriptor& operator=(const WakeDescriptor&) = delete;

  // The end to poll for reading.
  int fd() const { return read_fd_; }
  // Makes it readable until drained. Async-signal-safe; keeps errno.
  void Wake() const;
  // Reads what the wakes left, so that it polls as not readable again.
  void Drain() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;  // the same as read_fd_ for an eventfd
};

}  // namespace terminal
