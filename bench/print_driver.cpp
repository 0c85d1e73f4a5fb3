// F1 to the printed block: the same presses printing on a pseudo-terminal printer and on
// a queue of a print scheduler of its own (cupsd, started and stopped here), both
// programs running at once and pressed in turn, so both meet the same machine load.
//
//   numino_bench_print NUMINO PRESSES
//
// A pty press ends when the printer line has given up the whole block. A spooler press
// ends when the result is on the screen, the program has gone back to waiting for keys
// (its thread sleeps in poll() on the terminal again, so every byte of the block has been sent)
// and the scheduler has read everything that was sent (no unread byte on any of its
// sockets, looked at through duplicates taken with pidfd_getfd). The job is created at
// the first byte printed; that press is not counted.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_wait.hpp"
#include "measure.hpp"
#include "private_spooler.hpp"
#include "typed_keys.hpp"

namespace {

using bench::BenchFailure;
using bench::kWarmUpPresses;
using bench::Report;
using bench::Spread;
using bench::SpreadOf;

using Clock = std::chrono::steady_clock;

const std::string kF1(typed_keys::F1);
const std::string kF6(typed_keys::F6);
constexpr std::size_t kBlockBytes = 49;  // CR LF, the Lotto line, CR LF CR LF
constexpr auto kStepTimeout = std::chrono::seconds(10);

// Reads what is waiting without blocking; false once the other side has gone.
bool Drain(int fd, std::string& into) {
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got > 0) {
      into.append(chunk.data(), static_cast<std::size_t>(got));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

// The program on an 80x25 pseudo-terminal, with the environment it is given.
class Numino {
 public:
  Numino(const std::string& path, const e2e::Env& env) {
    std::vector<std::string> vars = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    if (const char* search = std::getenv("PATH")) vars.push_back(std::string("PATH=") + search);
    for (const auto& [name, value] : env) {
      if (value) vars.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (auto& var : vars) envp.push_back(var.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw BenchFailure("no pseudo-terminal");
    if (pid_ == 0) {
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Numino() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
  }

  void Send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw BenchFailure("cannot type");
    }
  }
  void Pump() { Drain(master_, screen_); }
  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

  // Reads the screen until `done` holds, polling `also` (or -1) as well.
  void Until(const std::function<bool()>& done, const char* what, int also = -1) {
    const auto deadline = Clock::now() + kStepTimeout;
    while (!done()) {
      if (Clock::now() > deadline) throw BenchFailure(std::string("gave up waiting for ") + what);
      std::array<pollfd, 2> fds{{{master_, POLLIN, 0}, {also, POLLIN, 0}}};
      poll(fds.data(), also >= 0 ? 2 : 1, 10);
      Pump();
    }
  }
  void WaitForText(const char* text) {
    const std::size_t from = seen_;
    Until([&] { return screen_.find(text, from) != std::string::npos; }, text);
    seen_ = screen_.size();
  }

  void ToMenuPrinting() {
    WaitForText("PRESS ANY KEY TO CONTINUE");
    Send(" ");
    WaitForText("PRINTER [Y OR N]");
    Send("y\r");
    WaitForText("PLEASE MAKE A SELECTION");
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

// A pseudo-terminal standing in for the printer.
struct PrinterLine {
  PrinterLine() {
    std::array<char, 128> name{};
    if (openpty(&master, &slave, name.data(), nullptr, nullptr) < 0)
      throw BenchFailure("no printer pty");
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    path = name.data();
  }
  ~PrinterLine() {
    close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string path;
  std::string bytes;
};

// Duplicates of every socket the scheduler holds, to ask how much it has not read.
class SchedulerSockets {
 public:
  explicit SchedulerSockets(pid_t scheduler) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, scheduler, 0));
    if (pidfd < 0) throw BenchFailure("pidfd_open failed");
    const std::string folder = "/proc/" + std::to_string(scheduler) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!std::filesystem::read_symlink(entry.path()).string().starts_with("socket:")) continue;
      const int fd = static_cast<int>(
          syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename().string()), 0));
      if (fd >= 0) fds_.push_back(fd);
    }
    close(pidfd);
    if (fds_.empty()) throw BenchFailure("cannot look at the scheduler's sockets (pidfd_getfd)");
  }
  ~SchedulerSockets() {
    for (const int fd : fds_) close(fd);
  }
  bool AllRead() const {
    for (const int fd : fds_) {
      int unread = 0;
      if (ioctl(fd, FIONREAD, &unread) == 0 && unread > 0) return false;
    }
    return true;
  }

 private:
  std::vector<int> fds_;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

double Microseconds(Clock::duration span) {
  return std::chrono::duration<double, std::micro>(span).count();
}

int Run(const std::string& numino_path, int presses) {
  e2e::PrivateSpooler spooler;
  if (!spooler.Ready()) throw BenchFailure(spooler.Problem());
  spooler.AddQueue("bench");
  const pid_t scheduler = spooler.SchedulerPid();

  PrinterLine line;
  Numino on_line(numino_path, {{"NUMINO_PRINTER", line.path}});
  Numino on_queue(numino_path, spooler.ClientEnv({{"NUMINO_PRINTER", "bench"}}));
  on_line.ToMenuPrinting();
  on_queue.ToMenuPrinting();

  const auto line_press = [&] {
    const std::size_t want = line.bytes.size() + kBlockBytes;
    const auto start = Clock::now();
    on_line.Send(kF1);
    on_line.Until([&] { return Drain(line.master, line.bytes), line.bytes.size() >= want; },
                  "the printer line", line.master);
    return Clock::now() - start;
  };
  // The first press makes the job (and the scheduler's connection for it).
  const auto queue_press = [&](const SchedulerSockets* sockets) {
    const std::size_t results = Count(on_queue.screen(), "PICKS ARE");
    const auto start = Clock::now();
    on_queue.Send(kF1);
    const auto deadline = start + kStepTimeout;
    for (;;) {
      on_queue.Pump();
      if (Count(on_queue.screen(), "PICKS ARE") > results &&
          numino_test::SleepsWaitingForKeys(on_queue.pid()) &&
          (sockets == nullptr || sockets->AllRead())) {
        return Clock::now() - start;
      }
      if (Clock::now() > deadline) throw BenchFailure("the spooler press did not end");
    }
  };
  queue_press(nullptr);
  const SchedulerSockets sockets(scheduler);

  std::vector<double> on_line_us, on_queue_us;
  for (int i = -kWarmUpPresses; i < presses; ++i) {
    const double a = Microseconds(line_press());
    const double b = Microseconds(queue_press(&sockets));
    if (i < 0) continue;
    on_line_us.push_back(a);
    on_queue_us.push_back(b);
  }
  on_line.Send(kF6);
  on_queue.Send(kF6);
  const Spread pty = SpreadOf(on_line_us);
  const Spread queue = SpreadOf(on_queue_us);
  Report("print_presses", presses);
  Report("print_spooler_median_us", queue.median_us);
  Report("print_spooler_p99_us", queue.p99_us);
  Report("print_pty_median_us", pty.median_us);
  Report("print_pty_p99_us", pty.p99_us);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: numino_bench_print NUMINO PRESSES\n", stderr);
    return 2;
  }
  try {
    return Run(argv[1], std::stoi(argv[2]));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "numino_bench_print: %s\n", failure.what());
    return 1;
  }
}
