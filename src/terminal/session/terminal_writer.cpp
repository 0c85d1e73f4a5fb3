// The one writer of the terminal: every write to it holds the writer, and nothing is
// written once the terminal is given back for good.
#include <poll.h>
#include <termios.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "terminal/session/terminal.hpp"
#include "terminal/session/terminal_state.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {
namespace session {

namespace {

// A writer held by a terminal that takes nothing: its output dropped this often, this
// many times at most.
constexpr std::chrono::milliseconds kFlushInterval{20};
constexpr int kFlushesForTheWriter = 10;
// Frames go out in pieces of this size, so that a writer taken over stops soon.
constexpr std::size_t kWritePiece = 4096;

}  // namespace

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

}  // namespace session

using namespace session;

WriteOutcome TerminalSession::Send(std::string_view bytes) {
  const std::lock_guard writer(g_state.writer);
  if (g_state.given_back_for_good.load()) return {.written = bytes.size()};  // never to be shown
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
  PushProtocolIfAnswered();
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
  // Let go: a writer that comes now finds the terminal given back and writes nothing
  // (the printer may still be finishing its line on the program's thread).
}

}  // namespace terminal
