#include "key_wait.hpp"

#include <fstream>
#include <string>

namespace numino_test {

// /proc/PID/task/PID/syscall names the system call a sleeping thread is in and its
// arguments: poll's are the descriptors, their count and the timeout, -1: as 32 bits from
// glibc 2.36 (Debian 12), sign-extended to 64 from glibc 2.41 (Debian 13).
bool SleepsWaitingForKeys(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  std::string number;
  std::string fds;
  std::string count;
  std::string timeout;
  if (!(file >> number >> fds >> count >> timeout)) return false;
  constexpr const char* kPoll = "7";
  return number == kPoll && count == "0x2" &&
         (timeout == "0xffffffff" || timeout == "0xffffffffffffffff");
}

}  // namespace numino_test
