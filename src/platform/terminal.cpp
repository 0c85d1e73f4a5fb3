#include "platform/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/closing_on_signal.hpp"
#include "platform/sequences.hpp"
#include "platform/write_all.hpp"

namespace platform {
namespace {

// --- State shared with the signal handlers (one session at a time) ---

constexpr std::size_t kRestoreCapacity = 2048;

// The bytes a handler sends, built ahead of time. Two buffers: a new text is written
// into the idle one and then published, so a handler never reads a half-built text.
struct RestoreText {
  std::array<char, kRestoreCapacity> bytes{};
  std::size_t size = 0;
};

struct HandlerState {
  int in_fd = -1;
  int out_fd = -1;
  bool input_is_terminal = false;
  bool output_is_terminal = false;
  termios saved{};  // the modes found at start
  termios raw{};
  std::array<RestoreText, 2> restore{};
  std::atomic<int> published{0};
  int wake_read = -1;
  int wake_write = -1;
  std::atomic<bool> woken{false};
};
HandlerState g_state;
GiveBackHooks g_hooks;

constexpr std::array kTerminatingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array kJobSignals = {SIGWINCH, SIGTSTP, SIGCONT};

// Dispositions found at start, by signal number, given back by Restore.
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};

// A crash on an overflowed stack still gets its handler run.
alignas(16) char g_alt_stack[64 * 1024];

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// How long giving the terminal back may wait for a terminal that takes no output (a
// stalled link, a terminal that stopped reading): the program must still end.
constexpr int kGiveBackPatienceMs = 500;

// Async-signal-safe: the pre-built text and the saved modes.
void GiveTerminalBackFromHandler(bool ending) {
  if (g_hooks.give_back != nullptr) g_hooks.give_back(ending);
  const RestoreText& text = g_state.restore[g_state.published.load()];
  if (g_state.output_is_terminal) {
    WriteWithin(g_state.out_fd, std::string_view(text.bytes.data(), text.size), kGiveBackPatienceMs);
  }
  if (g_state.input_is_terminal) ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved);
}

void SetDisposition(int sig, const struct sigaction& action) { ::sigaction(sig, &action, nullptr); }

struct sigaction DefaultAction() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  return action;
}

// Runs the closing step (a print job is finished), restores the terminal, then lets the
// signal do what it would have done, so the exit status is the conventional one.
void OnTerminatingSignal(int sig) {
  RunClosingStepFromSignalHandler();
  GiveTerminalBackFromHandler(true);
  SetDisposition(sig, DefaultAction());
  ::raise(sig);  // delivered as soon as this handler returns
}

// As above, but hands the crash on to whatever handled it before (a sanitizer's report,
// or the default core dump); returning re-runs the faulting instruction.
void OnCrashSignal(int sig) {
  GiveTerminalBackFromHandler(true);
  SetDisposition(sig, g_previous[sig]);
  ::raise(sig);
}

void Wake() {
  int saved_errno = errno;
  g_state.woken.store(true);
  char byte = 'w';
  [[maybe_unused]] ssize_t n = ::write(g_state.wake_write, &byte, 1);  // full pipe: woken anyway
  errno = saved_errno;
}

void OnWindowChange(int) { Wake(); }

// Gives the terminal back and stops; OnContinue takes it again.
void OnStop(int sig) {
  int saved_errno = errno;
  GiveTerminalBackFromHandler(false);
  SetDisposition(sig, DefaultAction());
  ::raise(sig);  // stops as soon as this handler returns
  errno = saved_errno;
}

void InstallHandler(int sig, void (*handler)(int), int flags);

void OnContinue(int) {
  int saved_errno = errno;
  InstallHandler(SIGTSTP, OnStop, SA_RESTART);
  // Not from the background: changing the modes there would stop us again. (A terminal
  // that is not our controlling one has no foreground for us.)
  pid_t foreground = ::tcgetpgrp(g_state.in_fd);
  if (g_state.input_is_terminal && (foreground == -1 || foreground == ::getpgrp())) {
    if (g_hooks.take_again != nullptr) g_hooks.take_again();
    ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.raw);
  }
  errno = saved_errno;
  Wake();  // the screen may show anything now: draw it anew
}

void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = flags;
  // No handler of ours runs inside another.
  sigemptyset(&action.sa_mask);
  for (int s : kTerminatingSignals) sigaddset(&action.sa_mask, s);
  for (int s : kCrashSignals) sigaddset(&action.sa_mask, s);
  for (int s : kJobSignals) sigaddset(&action.sa_mask, s);
  ::sigaction(sig, &action, nullptr);
}

// Remembers the disposition found at start and puts ours in its place; a terminating
// signal that was ignored stays ignored (a job started to survive it).
void TakeOver(int sig, void (*handler)(int), int flags) {
  ::sigaction(sig, nullptr, &g_previous[sig]);
  bool ignored = g_previous[sig].sa_handler == SIG_IGN;
  bool terminating = std::find(kTerminatingSignals.begin(), kTerminatingSignals.end(), sig) !=
                     kTerminatingSignals.end();
  if (ignored && terminating) return;
  InstallHandler(sig, handler, flags);
  g_installed[sig] = true;
}

// Without a terminal only the terminating signals are taken, for the closing step.
void InstallAllHandlers(bool terminal) {
  for (int sig : kTerminatingSignals) TakeOver(sig, OnTerminatingSignal, 0);
  if (!terminal) return;
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&stack, nullptr);
  for (int sig : kCrashSignals) TakeOver(sig, OnCrashSignal, SA_ONSTACK);
  TakeOver(SIGWINCH, OnWindowChange, SA_RESTART);
  TakeOver(SIGTSTP, OnStop, SA_RESTART);
  TakeOver(SIGCONT, OnContinue, SA_RESTART);
}

void GiveBackAllHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!g_installed[sig]) continue;
    SetDisposition(sig, g_previous[sig]);
    g_installed[sig] = false;
  }
}

termios RawModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  // No output processing: the renderer positions the cursor itself and sends no LF.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void MakeNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  auto lower_equal = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), lower_equal) != text.end();
}

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// The locale's character set, by the usual precedence; no locale set at all counts as
// UTF-8, as on every current system.
bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string_view value = Env(name);
    if (!value.empty()) return ContainsNoCase(value, "UTF-8") || ContainsNoCase(value, "utf8");
  }
  return true;
}

}  // namespace

void SetGiveBackHooks(GiveBackHooks hooks) { g_hooks = hooks; }

TerminalCapabilities DetectCapabilities() {
  TerminalCapabilities caps;
  std::string_view colorterm = Env("COLORTERM");
  caps.truecolor = colorterm == "truecolor" || colorterm == "24bit";
  caps.no_color = !Env("NO_COLOR").empty();
  caps.utf8 = LocaleIsUtf8();
  std::string_view term = Env("TERM");
  caps.linux_console = term == "linux";
  caps.bce = !term.starts_with("screen") && !term.starts_with("tmux");
  return caps;
}

TerminalSession::TerminalSession(int in_fd, int out_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      input_is_terminal_(::isatty(in_fd) == 1),
      output_is_terminal_(::isatty(out_fd) == 1),
      linux_console_(DetectCapabilities().linux_console) {
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.output_is_terminal = output_is_terminal_;
  int wake[2] = {-1, -1};
  if (::pipe(wake) == 0) {
    MakeNonBlocking(wake[0]);
    MakeNonBlocking(wake[1]);
  }
  g_state.wake_read = wake[0];
  g_state.wake_write = wake[1];
  g_state.woken.store(false);
  PrepareSignalRestore();

  if (input_is_terminal_ && ::tcgetattr(in_fd, &g_state.saved) == 0) {
    g_state.raw = RawModes(g_state.saved);
    g_state.input_is_terminal = true;
    ::tcsetattr(in_fd, TCSANOW, &g_state.raw);
  } else {
    g_state.input_is_terminal = false;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a closed terminal or printer is an error, not an end
  InstallAllHandlers(input_is_terminal_ || output_is_terminal_);
}

TerminalSession::~TerminalSession() {
  Restore();
  ::close(g_state.wake_read);
  ::close(g_state.wake_write);
  g_state.wake_read = g_state.wake_write = -1;
}

int TerminalSession::wake_fd() const { return g_state.wake_read; }

int TerminalSession::wake_signal_fd() const { return g_state.wake_write; }

termios TerminalSession::saved_modes() const { return g_state.saved; }

bool TerminalSession::TakeWake() {
  bool drained = false;
  char buffer[64];
  while (::read(g_state.wake_read, buffer, sizeof buffer) > 0) drained = true;
  return g_state.woken.exchange(false) || drained;
}

void TerminalSession::AddExitSequence(std::string sequence) {
  exit_sequences_.push_back(std::move(sequence));
  PrepareSignalRestore();
}

void TerminalSession::NoteKeyboardProtocolPushed() {
  if (protocol_pushed_.exchange(true)) return;
  AddExitSequence(std::string(seq::kKeyboardProtocolPop));
}

int TerminalSession::Restore() {
  if (restored_) return 0;
  restored_ = true;
  if (g_hooks.give_back != nullptr) g_hooks.give_back(true);
  WriteOutcome sent;
  if (output_is_terminal_) {
    sent = WriteWithin(out_fd_, GiveBackSequence(), kGiveBackPatienceMs);
    if (sent.error == 0 && protocol_pushed_.load() && g_state.input_is_terminal) {
      DropInputUntilDeviceAttributes();
    }
  }
  // Not TCSADRAIN: a terminal that takes no output would hold the end for ever, and the
  // modes change nothing of what was written already.
  if (g_state.input_is_terminal) ::tcsetattr(in_fd_, TCSANOW, &g_state.saved);
  GiveBackAllHandlers();  // after the restore: a signal until here restores once more
  g_state.input_is_terminal = false;
  g_state.output_is_terminal = false;
  return sent.error;
}

void TerminalSession::DropInputUntilDeviceAttributes() {
  constexpr int kPatienceMs = 250;
  if (WriteWithin(out_fd_, seq::kDeviceAttributesQuery, kGiveBackPatienceMs).error != 0) return;
  std::string seen;
  for (int waited = 0; waited < kPatienceMs; waited += 10) {
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    seen.append(buffer, static_cast<std::size_t>(n));
    // The reply is CSI ? ... c; anything before it was sent before the pop took effect.
    const auto start = seen.rfind("\x1b[?");
    if (start != std::string::npos && seen.find('c', start) != std::string::npos) return;
    if (seen.size() > 4096) seen.erase(0, seen.size() - 64);
  }
}

std::string TerminalSession::GiveBackSequence() const {
  std::string text;
  for (auto it = exit_sequences_.rbegin(); it != exit_sequences_.rend(); ++it) text += *it;
  text += seq::kSgrReset;
  text += seq::SetCursorStyle(seq::CursorStyle::kTerminalDefault, linux_console_);
  text += seq::kShowCursor;
  return text;
}

// A signal can cut a frame anywhere: cancel a half-sent sequence, end a synchronized
// update, free the scroll region (keeping the cursor where it is), give the rest back
// and leave the shell a fresh line.
void TerminalSession::PrepareSignalRestore() {
  std::string text;
  text += seq::kCancel;
  text += seq::kEndSynchronized;
  text += seq::kSaveCursor;
  text += seq::kResetScrollRegion;
  text += seq::kRestoreCursor;
  text += GiveBackSequence();
  text += "\r\n";
  int idle = 1 - g_state.published.load();
  RestoreText& target = g_state.restore[idle];
  target.size = std::min(text.size(), kRestoreCapacity);
  std::memcpy(target.bytes.data(), text.data(), target.size);
  g_state.published.store(idle);
}

}  // namespace platform
