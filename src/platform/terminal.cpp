#include "platform/terminal.hpp"
#include "platform/terminal_capabilities.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>
#include <mutex>
#include <string_view>

#include "platform/sequences.hpp"
#include "platform/signal_thread.hpp"
#include "platform/terminal_families.hpp"

namespace platform {
namespace {

// --- State shared with the signal handlers (one session at a time) ---

constexpr std::size_t kMaxChanges = 8;
constexpr std::size_t kTextCapacity = 64;

// A change's text, copied in, so that a handler never reads memory that may be gone.
struct KeptText {
  std::array<char, kTextCapacity> bytes{};
  std::size_t size = 0;
  void Set(std::string_view text) {
    if (text.size() > bytes.size()) std::terminate();  // a change this file cannot keep
    std::copy(text.begin(), text.end(), bytes.begin());
    size = text.size();
  }
  std::string_view view() const { return {bytes.data(), size}; }
};

struct KeptChange {
  KeptText make_text;
  KeptText undo_text;
  void (*make)() = nullptr;
  void (*undo)() = nullptr;
  void (*undo_at_end)() = nullptr;
  bool drop_input = false;
};

struct HandlerState {
  int in_fd = -1;
  int out_fd = -1;
  bool output_is_terminal = false;
  termios saved{};  // the modes found at start
  termios raw{};
  // The stack of changes: entries below `change_count` are complete (published with
  // release, read with acquire).
  std::array<KeptChange, kMaxChanges> changes{};
  std::atomic<std::size_t> change_count{0};
  std::atomic<bool> given_back{false};    // a stop undid the changes
  std::atomic<bool> remake_texts{false};  // taken again: the writer sends the make texts
  int wake_read = -1;
  int wake_write = -1;
  std::atomic<bool> woken{false};
  // The one writer: held for every write to the terminal and for giving it back.
  std::mutex writer;
  // Given back for good (the end, or a terminating signal): nothing more is written.
  std::atomic<bool> given_back_for_good{false};
};
HandlerState g_state;

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Dispositions found at start, by signal number, given back by Restore.
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};
struct sigaction& Previous(int sig) { return g_previous[static_cast<std::size_t>(sig)]; }
bool& Installed(int sig) { return g_installed[static_cast<std::size_t>(sig)]; }

// A crash on an overflowed stack still gets its handler run.
alignas(16) char g_alt_stack[64 * 1024];

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// How long giving the terminal back may wait for a terminal that takes no output (a
// stalled link, a terminal that stopped reading): the program must still end.
constexpr int kGiveBackPatienceMs = 500;
// At a signal, a terminal that takes nothing for this long counts as stalled.
constexpr int kStalledAfterMs = 100;
// How long a signal's give-back waits for a frame being written to finish.
constexpr std::chrono::milliseconds kWriterPatience{300};
// A writer held by a terminal that takes nothing: its output dropped this often, this
// many times at most.
constexpr std::chrono::milliseconds kFlushInterval{20};
constexpr int kFlushesForTheWriter = 10;
// Frames go out in pieces of this size, so that a writer taken over stops soon.
constexpr std::size_t kWritePiece = 4096;

// --- The changes every session makes ---

void TakeRawModes() { ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.raw); }
// Not TCSADRAIN: a terminal that takes no output would hold the end for ever, and the
// modes change nothing of what was written already.
void GiveBackModes() { ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved); }

// Colours, cursor shape and cursor as the terminal's defaults. The renderer sets them
// for every frame, so there is nothing to make.
std::string LookUndoText(bool linux_console) {
  std::string text(seq::kSgrReset);
  text += seq::SetCursorStyle(seq::CursorStyle::kTerminalDefault, linux_console);
  text += seq::kShowCursor;
  return text;
}

constexpr TerminalChange kKeyboardProtocol = {
    .make_text = seq::kKeyboardProtocolPush,
    .undo_text = seq::kKeyboardProtocolPop,
    .drop_input_sent_before_undo = true,
};

// --- Giving back and taking again (async-signal-safe, but for the input drop) ---

enum class Occasion : std::uint8_t { kEnd, kSignal, kStop };

// Reads and drops input until the terminal's answer to a DA1 query (CSI ? ... c), for a
// short while: what came before it was sent before the terminal saw what was written.
void DropInputUntilDeviceAttributes() {
  constexpr int kPatienceMs = 250;
  if (WriteWithin(g_state.out_fd, seq::kDeviceAttributesQuery, kGiveBackPatienceMs).error != 0) return;
  KeyDecoder decoder;  // the terminal's replies as the key reader knows them
  for (int waited = 0; waited < kPatienceMs; waited += 10) {
    pollfd p{g_state.in_fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(g_state.in_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    DecodedInput dropped;
    decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), dropped);
    if (std::ranges::any_of(dropped.replies, [](const TerminalReply& reply) {
          return reply.kind == TerminalReply::Kind::kDeviceAttributes;
        })) {
      return;
    }
  }
}

// Every undo text in one write (after, for a signal, what frees the terminal from a
// frame cut anywhere), then every undo function, last change first. Returns the errno of
// a write the terminal did not take, else 0.
int GiveBack(Occasion occasion) {
  const std::size_t count = g_state.change_count.load(std::memory_order_acquire);
  int error = 0;
  if (g_state.output_is_terminal) {
    std::array<char, kMaxChanges * kTextCapacity + 32> text;
    std::size_t size = 0;
    auto append = [&](std::string_view part) {
      for (const char c : part) text[size++] = c;
    };
    if (occasion != Occasion::kEnd) {
      // A signal can cut a frame anywhere: cancel a half-sent sequence, end a
      // synchronized update, free the scroll region (keeping the cursor where it is).
      append(seq::kCancel);
      append(seq::kEndSynchronized);
      append(seq::kSaveCursor);
      append(seq::kResetScrollRegion);
      append(seq::kRestoreCursor);
    }
    for (std::size_t i = count; i-- > 0;) append(g_state.changes[i].undo_text.view());
    if (occasion != Occasion::kEnd) append("\r\n");  // the shell's prompt on a fresh line
    const std::string_view all(text.data(), size);
    if (occasion == Occasion::kEnd) {
      error = WriteWithin(g_state.out_fd, all, kGiveBackPatienceMs).error;
    } else {
      // A terminal that takes no output (its reader stalled, a link stopped) holds what
      // was written before: that is dropped, so that the give-back fits.
      error = WriteWithin(g_state.out_fd, all, kStalledAfterMs).error;
      if (error == ETIMEDOUT) {
        ::tcflush(g_state.out_fd, TCOFLUSH);
        error = WriteWithin(g_state.out_fd, all, kGiveBackPatienceMs).error;
      }
    }
  }
  const bool written = g_state.output_is_terminal && error == 0;
  for (std::size_t i = count; i-- > 0;) {
    const KeptChange& change = g_state.changes[i];
    if (occasion == Occasion::kEnd && written && change.drop_input) DropInputUntilDeviceAttributes();
    const bool ending = occasion != Occasion::kStop;
    void (*undo)() = ending && change.undo_at_end != nullptr ? change.undo_at_end : change.undo;
    if (undo != nullptr) undo();
  }
  return error;
}

void Wake() {
  int saved_errno = errno;
  g_state.woken.store(true);
  char byte = 'w';
  [[maybe_unused]] ssize_t n = ::write(g_state.wake_write, &byte, 1);  // full pipe: woken anyway
  errno = saved_errno;
}

// After a stop (or one the kernel discarded): the changes made again, their texts by the
// writer, and the screen drawn anew. Not from the background: changing the modes there
// would stop us again. (A terminal that is not our controlling one has no foreground.)
void TakeTerminalAgain() {
  const pid_t foreground = ::tcgetpgrp(g_state.in_fd);
  if (foreground != -1 && foreground != ::getpgrp()) return;
  const std::size_t count = g_state.change_count.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    if (g_state.changes[i].make != nullptr) g_state.changes[i].make();
  }
  if (g_state.given_back.exchange(false)) g_state.remake_texts.store(true);
  Wake();
}

// --- The signals ---

// The writer, if it comes free within `patience`. Polled: a timed lock would hide the
// lock from ThreadSanitizer, which does not see the clock-based lock call.
bool LockWithin(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    ::poll(nullptr, 0, 1);
  }
  return true;
}

void SetDisposition(int sig, const struct sigaction& action) { ::sigaction(sig, &action, nullptr); }

// A crash gives the terminal back and is handed on to whatever handled it before (a
// sanitizer's report, or the default core dump); returning re-runs the faulting
// instruction.
void OnCrashSignal(int sig) {
  GiveBack(Occasion::kSignal);
  SetDisposition(sig, Previous(sig));
  ::raise(sig);
}

// SIGTSTP, on the signal thread: the terminal given back, the stop itself (by the
// signal's default action), and the terminal taken again on the way out, whether
// continued or not stopped at all (the kernel discards a stop in an orphaned process
// group). The writer is held throughout: no frame goes out while the terminal is away.
void StopHere() {
  std::unique_lock writer(g_state.writer, std::defer_lock);
  [[maybe_unused]] const bool ours = LockWithin(writer, kWriterPatience);
  GiveBack(Occasion::kStop);
  g_state.given_back.store(true);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // the stop, if any, happens here
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  TakeTerminalAgain();
}

void InstallCrashHandler(int sig) {
  ::sigaction(sig, nullptr, &Previous(sig));
  struct sigaction action{};
  action.sa_handler = OnCrashSignal;
  action.sa_flags = SA_ONSTACK;
  // No crash handler runs inside another.
  sigemptyset(&action.sa_mask);
  for (int s : kCrashSignals) sigaddset(&action.sa_mask, s);
  ::sigaction(sig, &action, nullptr);
  Installed(sig) = true;
}

// The signals from outside are the signal thread's (signal_thread.hpp): these are what
// it does for the terminal. Crash signals get a handler when there is a terminal.
void InstallSignalActions(bool terminal) {
  SetSignalAction(SIGWINCH, Wake);
  SetSignalAction(SIGTSTP, StopHere);
  SetSignalAction(SIGCONT, TakeTerminalAgain);
  if (!terminal) return;
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&stack, nullptr);
  for (int sig : kCrashSignals) InstallCrashHandler(sig);
}

void GiveBackCrashHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!Installed(sig)) continue;
    SetDisposition(sig, Previous(sig));
    Installed(sig) = false;
  }
}

// The bytes of a frame, piece by piece while the writer is ours; once a signal has
// taken it over the rest counts as written, for it will never be shown.
WriteOutcome WriteWhileOurs(int fd, std::string_view bytes) {
  WriteOutcome total;
  while (total.written < bytes.size()) {
    if (g_state.given_back_for_good.load()) {
      total.written = bytes.size();
      break;
    }
    const WriteOutcome piece = WriteAll(fd, bytes.substr(total.written, kWritePiece));
    total.written += piece.written;
    if (piece.error != 0) {
      total.error = piece.error;
      break;
    }
  }
  return total;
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

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      input_is_terminal_(::isatty(in_fd) == 1),
      output_is_terminal_(::isatty(out_fd) == 1) {
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.output_is_terminal = output_is_terminal_;
  g_state.change_count.store(0);
  g_state.given_back.store(false);
  g_state.remake_texts.store(false);
  int wake[2] = {-1, -1};
  if (::pipe(wake) == 0) {
    MakeNonBlocking(wake[0]);
    MakeNonBlocking(wake[1]);
  }
  g_state.wake_read = wake[0];
  g_state.wake_write = wake[1];
  g_state.woken.store(false);
  g_state.given_back_for_good.store(false);

  if (input_is_terminal_ && ::tcgetattr(in_fd, &g_state.saved) == 0) {
    g_state.raw = RawModes(g_state.saved);
    Make({.make = TakeRawModes, .undo = GiveBackModes});
  }
  if (output_is_terminal_) Make({.undo_text = LookUndoText(DetectCapabilities().linux_console)});
  ::signal(SIGPIPE, SIG_IGN);  // a closed terminal or printer is an error, not an end
  InstallSignalActions(input_is_terminal_ || output_is_terminal_);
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

void TerminalSession::Make(const TerminalChange& change) {
  const std::lock_guard writer(g_state.writer);
  MakeAsWriter(change);
}

void TerminalSession::MakeAsWriter(const TerminalChange& change) {
  const std::size_t count = g_state.change_count.load(std::memory_order_relaxed);
  if (count >= kMaxChanges) std::terminate();  // the stack is too small
  KeptChange& kept = g_state.changes[count];
  kept.make_text.Set(change.make_text);
  kept.undo_text.Set(change.undo_text);
  kept.make = change.make;
  kept.undo = change.undo;
  kept.undo_at_end = change.undo_at_end;
  kept.drop_input = change.drop_input_sent_before_undo;
  // Kept before it is made: a signal from now on undoes it.
  g_state.change_count.store(count + 1, std::memory_order_release);
  if (change.make != nullptr) change.make();
  if (output_is_terminal_ && !change.make_text.empty()) WriteWhileOurs(out_fd_, change.make_text);
}

void TerminalSession::QueryKeyboardProtocol() {
  if (!input_is_terminal_ || !output_is_terminal_) return;
  const std::lock_guard writer(g_state.writer);
  protocol_.store(Protocol::kAsked);
  WriteWhileOurs(out_fd_, seq::kKeyboardProtocolQuery);
}

bool TerminalSession::TakeReplies(std::span<const TerminalReply> replies) {
  for (const TerminalReply& reply : replies) {
    if (reply.kind != TerminalReply::Kind::kKittyFlags) continue;  // DA1: no protocol
    Protocol asked = Protocol::kAsked;
    if (protocol_.compare_exchange_strong(asked, Protocol::kAnswered)) return true;
  }
  return false;
}

WriteOutcome TerminalSession::Send(std::string_view bytes) {
  const std::lock_guard writer(g_state.writer);
  SendWaiting();
  return WriteWhileOurs(out_fd_, bytes);
}

// The changes made again after a stop first, so that a change made only now is not
// made twice.
void TerminalSession::SendWaiting() {
  if (g_state.remake_texts.exchange(false)) {
    std::string text;
    const std::size_t count = g_state.change_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) text += g_state.changes[i].make_text.view();
    WriteWhileOurs(out_fd_, text);
  }
  Protocol answered = Protocol::kAnswered;
  if (protocol_.compare_exchange_strong(answered, Protocol::kPushed)) MakeAsWriter(kKeyboardProtocol);
}

int TerminalSession::Restore() {
  const std::lock_guard writer(g_state.writer);
  if (g_state.given_back_for_good.exchange(true)) return 0;
  const int error = GiveBack(Occasion::kEnd);
  GiveBackCrashHandlers();  // after the give-back: a crash until here gives back once more
  g_state.change_count.store(0);
  g_state.output_is_terminal = false;
  return error;
}

void TerminalSession::GiveBackForSignal() {
  // From now on a frame being written stops at its next piece, and no other starts.
  if (g_state.given_back_for_good.exchange(true)) return;
  std::unique_lock writer(g_state.writer, std::defer_lock);
  if (!LockWithin(writer, kWriterPatience) && g_state.output_is_terminal) {
    // The writer is inside a write to a terminal that takes no output: what waits for
    // the terminal is dropped until the write's piece has ended and the writer is ours.
    for (int tries = 0; tries < kFlushesForTheWriter; ++tries) {
      ::tcflush(out_fd_, TCOFLUSH);
      if (LockWithin(writer, kFlushInterval)) break;
    }
  }
  GiveBack(Occasion::kSignal);
  g_state.change_count.store(0);
  g_state.output_is_terminal = false;
  if (writer.owns_lock()) writer.release();  // held to the end: the program ends now
}

}  // namespace platform
