#include "terminal/keys/raw_console_keyboard.hpp"

#ifdef __linux__

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "common/environment.hpp"
#include "terminal/session/sequences.hpp"
#include "terminal/session/signal_thread.hpp"

namespace terminal {
namespace {

// Who may change the guardian: the signal thread while it replaces one that died, else
// the end, which stops all replacing for good before its all-clear.
enum GuardianWatch : int { kGuarded, kReplacing, kEnded };

// Everything a restore needs, set before the switch and read by signal handlers and by
// the guardian (which has its own copy from the fork).
struct ConsoleState {
  int fd = -1;
  int keyboard_mode = K_UNICODE;
  vt_mode switching{};
  termios modes{};
  std::atomic<int> guardian{-1};  // the write end of the guardian's pipe
  std::atomic<pid_t> guardian_pid{-1};
  std::atomic<int> watch{kGuarded};
  char path[64] = {};  // the console's device, for the guardian
  int wake_fd = -1;
  int number = 0;  // the console's own number, 1 for tty1
  // The lock states as typed: the lamps, and the console's own keyboard at the end. The
  // kernel keeps one set of lamps for all consoles and shows the last KDSETLED, whichever
  // console sent it: they are set only while this console is shown, and again each time
  // it is shown anew.
  std::atomic<int> lights{0};
};
ConsoleState g_console;

constexpr char kAllClear = 'k';
constexpr int kGuardianAttempts = 200;
constexpr useconds_t kGuardianRetryMicroseconds = 10000;
// Steps of a millisecond: a dead guardian's exit, waited for when it is replaced, and a
// replacement under way, waited for by the end (longer: it includes that exit).
constexpr int kReapSteps = 1000;
constexpr int kEndWaitSteps = 3000;
// What KDGKBENT gives for key 0 of a plane the console has not got (K_NOSUCHMAP).
constexpr unsigned short kNoSuchPlane = 0x027F;
// What the guardian sends after the modes: default colours, cursor shape and a shown cursor.
constexpr std::string_view kGuardianGiveBack = "\x1b[0m\x1b[?0c\x1b[?25h";

// Async-signal-safe: only system calls.
void GiveConsoleBack(const ConsoleState& state) {
  ::ioctl(state.fd, KDSKBMODE, state.keyboard_mode);
  ::ioctl(state.fd, VT_SETMODE, &state.switching);
  ::ioctl(state.fd, KDSETLED, 0xFF);  // the lights follow the console's own locks again
  ::tcflush(state.fd, TCIFLUSH);      // scan codes not yet read would reach the shell as text
}

// Async-signal-safe. The kernel shows the new console before it signals its acquire.
void ShowLightsIfShown() {
  vt_stat state{};
  if (::ioctl(g_console.fd, VT_GETSTATE, &state) == 0 && state.v_active == g_console.number) {
    ::ioctl(g_console.fd, KDSETLED, g_console.lights.load());
  }
}

// The raw keyboard as one change to the terminal, made (again after a stop) and undone
// from the signal handlers too: async-signal-safe, as above.
void TakeRaw() {
  vt_mode process{};
  process.mode = VT_PROCESS;
  process.relsig = SIGUSR1;
  process.acqsig = SIGUSR2;
  ::ioctl(g_console.fd, VT_SETMODE, &process);
  ::ioctl(g_console.fd, KDSKBMODE, K_RAW);
  ShowLightsIfShown();  // a stop's give-back left the lamps to the console's own locks
}

void GiveRawBackForStop() { GiveConsoleBack(g_console); }

void SleepAMillisecond() {
  constexpr timespec kStep{0, 1000000};
  ::nanosleep(&kStep, nullptr);
}

void SendAllClear() {
  const int guardian = g_console.guardian.exchange(-1);
  if (guardian < 0) return;
  const char clear = kAllClear;
  [[maybe_unused]] ssize_t n = ::write(guardian, &clear, 1);
  ::close(guardian);
}

// No guardian is replaced from now on. One being replaced (a fork) is waited for, so that
// the all-clear reaches the new one; within a bound, as a crash may have cut it short (on
// the signal thread itself, even): a replacement that finishes later finds the end begun
// and sends its guardian the all-clear itself. Async-signal-safe, as a crash ends here too.
void EndReplacing() {
  for (int step = 0; step < kEndWaitSteps; ++step) {
    int expected = kGuarded;
    if (g_console.watch.compare_exchange_strong(expected, kEnded) || expected == kEnded) return;
    SleepAMillisecond();
  }
  g_console.watch.store(kEnded);
}

// The end also hands the locks as the user left them to the console's own keyboard, and
// tells the guardian all is well: else it would set the modes again after the shell has
// set its own.
void GiveRawBackAtEnd() {
  GiveConsoleBack(g_console);
  ::ioctl(g_console.fd, KDSKBLED, g_console.lights.load());
  EndReplacing();
  WatchForError(-1, nullptr);  // the guardian's end from now on is no death
  SendAllClear();
  SetSignalAction(SIGUSR1, nullptr);
  SetSignalAction(SIGUSR2, nullptr);
}

constexpr TerminalChange kRawKeyboard = {
    .make = TakeRaw,
    .undo = GiveRawBackForStop,
    .undo_at_end = GiveRawBackAtEnd,
};

// The switch signals, on the signal thread (signal_thread.hpp). The user switches to
// another console: let go at once.
void OnRelease() { ::ioctl(g_console.fd, VT_RELDISP, 1); }

// Back on this console: acknowledge, and have the screen drawn anew.
void OnAcquire() {
  ShowLightsIfShown();
  ::ioctl(g_console.fd, VT_RELDISP, VT_ACKACQ);
  const char byte = 'a';
  [[maybe_unused]] ssize_t n = ::write(g_console.wake_fd, &byte, 1);
}

void InstallSwitchActions() {
  SetSignalAction(SIGUSR1, OnRelease);
  SetSignalAction(SIGUSR2, OnAcquire);
}

// The guardian: waits for the end of the pipe. The all-clear before the end means the
// program gave the console back itself; an end without it means the program is gone
// without doing so, and the guardian does it.
constexpr std::array kGuardianIgnores = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGTSTP,  SIGTTIN,
                                         SIGTTOU, SIGUSR1, SIGUSR2, SIGPIPE, SIGWINCH, SIGCONT};

[[noreturn]] void Guard(int pipe_end, const sigset_t& mask) {
  // The signals were blocked across the fork: one that came before now is dropped.
  for (int sig : kGuardianIgnores) static_cast<void>(::signal(sig, SIG_IGN));
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(pipe_end, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1 && byte == kAllClear) ::_exit(0);
  // The end of a session's leader hangs its console up for every descriptor open on it,
  // perhaps just now: the device opened anew takes the modes.
  for (int attempt = 0; attempt < kGuardianAttempts; ++attempt) {
    int mode = -1;
    if (::ioctl(g_console.fd, KDGKBMODE, &mode) != 0 && g_console.path[0] != '\0') {
      const int fresh = ::open(g_console.path, O_RDWR | O_NOCTTY);
      if (fresh >= 0) {
        ::dup2(fresh, g_console.fd);
        ::close(fresh);
      }
    }
    GiveConsoleBack(g_console);
    ::tcsetattr(g_console.fd, TCSANOW, &g_console.modes);
    if (::ioctl(g_console.fd, KDGKBMODE, &mode) == 0 && mode == g_console.keyboard_mode) break;
    ::usleep(kGuardianRetryMicroseconds);
  }
  [[maybe_unused]] ssize_t w =
      ::write(g_console.fd, kGuardianGiveBack.data(), kGuardianGiveBack.size());
  ::_exit(0);
}

bool StartGuardian() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  // From its first instruction the guardian must outlive whatever ends the program: the
  // hang-up of its console and the signals to its process group among them.
  sigset_t all;
  sigset_t mask;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &mask);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::close(ends[1]);
    // Nothing of the program's but the console and the pipe.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ends[0] && fd != g_console.fd) ::close(fd);
    }
    Guard(ends[0], mask);
  }
  if (pid > 0) ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  ::close(ends[0]);
  g_console.guardian_pid.store(pid);
  g_console.guardian.store(ends[1]);
  return true;
}

// A dead guardian's exit, waited for so that it leaves no zombie behind: its pipe closes
// on its way out, a moment before the exit. Bounded, as the signal thread must go on.
void ReapGuardian(pid_t pid) {
  for (int step = 0; pid > 0 && step < kReapSteps; ++step) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;  // reaped, or no child of ours
    SleepAMillisecond();
  }
}

// The guardian died (killed by hand, say) while the keyboard is raw: a new one takes its
// place at once, on the signal thread, which watches its pipe; none once the end has begun.
void ReplaceGuardian() {
  int expected = kGuarded;
  if (!g_console.watch.compare_exchange_strong(expected, kReplacing)) return;
  const int dead = g_console.guardian.exchange(-1);
  if (dead >= 0) ::close(dead);
  ReapGuardian(g_console.guardian_pid.exchange(-1));
  // The new pipe is watched before the end may begin, so that the end's clearing is last.
  WatchForError(StartGuardian() ? g_console.guardian.load() : -1, ReplaceGuardian);
  expected = kReplacing;
  if (g_console.watch.compare_exchange_strong(expected, kGuarded)) return;
  // The end gave up waiting and has begun without this guardian.
  WatchForError(-1, nullptr);
  SendAllClear();
}

int LightsOf(LockStates locks) {
  return (locks.scroll ? LED_SCR : 0) | (locks.num ? LED_NUM : 0) | (locks.caps ? LED_CAP : 0);
}

LockStates ReadLocks(int fd) {
  char flags = 0;
  if (::ioctl(fd, KDGKBLED, &flags) != 0) return {};
  return LockStates{(flags & LED_SCR) != 0, (flags & LED_NUM) != 0, (flags & LED_CAP) != 0};
}

// The console's keymap, read before the switch (raw mode hides its Unicode entries).
ConsoleKeymap ReadConsoleKeymap(int fd) {
  ConsoleKeymap keymap;
  for (int plane = 0; plane < ConsoleKeymap::kPlanes; ++plane) {
    for (int key = 0; key < ConsoleKeymap::kKeys; ++key) {
      kbentry entry{static_cast<unsigned char>(plane), static_cast<unsigned char>(key), 0};
      if (::ioctl(fd, KDGKBENT, &entry) != 0) continue;
      keymap.entries[static_cast<std::size_t>(plane)][static_cast<std::size_t>(key)] =
          entry.kb_value;
      if (key == 0 && entry.kb_value == kNoSuchPlane) break;
    }
  }
  return keymap;
}

}  // namespace

std::unique_ptr<RawConsoleKeyboard> RawConsoleKeyboard::TakeIfConsole(int fd,
                                                                      TerminalSession& session) {
  const char* choice = common::EnvironmentValue("NUMINO_KEYBOARD");
  if (choice != nullptr && std::string_view(choice) == "terminal") return nullptr;
  int mode = 0;
  if (::ioctl(fd, KDGKBMODE, &mode) != 0) return nullptr;
  vt_mode switching{};
  if (::ioctl(fd, VT_GETMODE, &switching) != 0) return nullptr;
  // Another program holds this console's keyboard (a second run of this one, say, or a
  // program that reads the keyboard itself and turned the console's off): it is not taken
  // again, or the end would give back the other's raw mode as the one found.
  if (mode == K_RAW || mode == K_MEDIUMRAW || mode == K_OFF || switching.mode == VT_PROCESS)
    return nullptr;

  g_console.fd = fd;
  g_console.keyboard_mode = mode;
  g_console.switching = switching;
  g_console.modes = session.saved_modes();
  g_console.wake_fd = session.wake_signal_fd();
  if (::ttyname_r(fd, g_console.path, sizeof g_console.path) != 0) g_console.path[0] = '\0';
  struct stat device = {};
  g_console.number = ::fstat(fd, &device) == 0 ? static_cast<int>(minor(device.st_rdev)) : 0;
  const ConsoleKeymap keymap = ReadConsoleKeymap(fd);
  const LockStates locks = ReadLocks(fd);
  if (!StartGuardian()) return nullptr;  // no raw mode without its guardian
  WatchForError(g_console.guardian.load(), ReplaceGuardian);
  g_console.lights.store(LightsOf(locks));
  InstallSwitchActions();
  session.Make(kRawKeyboard);
  auto keyboard = std::unique_ptr<RawConsoleKeyboard>(new RawConsoleKeyboard(fd, keymap, locks));
  keyboard->ShowLocks(locks);
  return keyboard;
}

RawConsoleKeyboard::RawConsoleKeyboard(int fd, const ConsoleKeymap& keymap, LockStates locks)
    : fd_(fd), translator_(keymap, locks) {}

void RawConsoleKeyboard::Translate(std::span<const std::uint8_t> bytes, common::DecodedInput& out) {
  ScanCodeOutput translated;
  translator_.Feed(bytes, translated);
  if (translated.locks_changed) ShowLocks(translator_.locks());
  if (translated.switch_to) Switch(*translated.switch_to);
  out.keys.insert(out.keys.end(), translated.keys.begin(), translated.keys.end());
}

void RawConsoleKeyboard::ShowLocks(LockStates locks) {
  g_console.lights.store(LightsOf(locks));
  ShowLightsIfShown();
}

void RawConsoleKeyboard::Switch(int target) {
  if (target < 0) {
    vt_stat state{};
    if (::ioctl(fd_, VT_GETSTATE, &state) != 0) return;
    target = state.v_active + (target == ScanCodeOutput::kNextConsole ? 1 : -1);
    if (target < 1 || target > MAX_NR_CONSOLES) return;
  }
  ::ioctl(fd_, VT_ACTIVATE, target);
}

}  // namespace terminal

#else

namespace terminal {

// Only the Linux console gives its raw keyboard: elsewhere every terminal's keys are read
// as the text they send.
std::unique_ptr<RawConsoleKeyboard> RawConsoleKeyboard::TakeIfConsole(int, TerminalSession&) {
  return nullptr;
}

void RawConsoleKeyboard::Translate(std::span<const std::uint8_t>, common::DecodedInput&) {}

}  // namespace terminal

#endif
