// The stack of changes made to the terminal, and giving them back (async-signal-safe,
// but for the input drop) and making them again.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <mutex>
#include <string_view>

#include "common/key_decoder.hpp"
#include "terminal/session/sequences.hpp"
#include "terminal/session/terminal.hpp"
#include "terminal/session/terminal_state.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {
namespace session {

HandlerState g_state;

namespace {

// How long giving the terminal back may wait for a terminal that takes no output (a
// stalled link, a terminal that stopped reading): the program must still end.
constexpr int kGiveBackPatienceMs = 500;
// At a signal, a terminal that takes nothing for this long counts as stalled.
constexpr int kStalledAfterMs = 100;

// Reads and drops input until the terminal's answer to a DA1 query (CSI ? ... c), for a
// short while: what came before it was sent before the terminal saw what was written.
void DropInputUntilDeviceAttributes() {
  constexpr int kPatienceMs = 250;
  if (WriteWithin(g_state.out_fd, seq::kDeviceAttributesQuery, kGiveBackPatienceMs).error != 0)
    return;
  common::KeyDecoder decoder;  // the terminal's replies as the key reader knows them
  for (int waited = 0; waited < kPatienceMs; waited += 10) {
    pollfd p{g_state.in_fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(g_state.in_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    common::DecodedInput dropped;
    decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), dropped);
    if (std::ranges::any_of(dropped.replies, [](const common::TerminalReply& reply) {
          return reply.kind == common::TerminalReply::Kind::kDeviceAttributes;
        })) {
      return;
    }
  }
}

}  // namespace

namespace {

// Every undo text in one write, last change first (after, for a signal, what frees the
// terminal from a frame cut anywhere). Returns the errno of a write the terminal did not
// take, else 0.
int WriteUndoTexts(Occasion occasion, std::size_t count) {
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
  if (occasion == Occasion::kEnd)
    return WriteWithin(g_state.out_fd, all, kGiveBackPatienceMs).error;
  // A terminal that takes no output (its reader stalled, a link stopped) holds what
  // was written before: that is dropped, so that the give-back fits.
  const int error = WriteWithin(g_state.out_fd, all, kStalledAfterMs).error;
  if (error != ETIMEDOUT) return error;
  ::tcflush(g_state.out_fd, TCOFLUSH);
  return WriteWithin(g_state.out_fd, all, kGiveBackPatienceMs).error;
}

}  // namespace

// The undo texts, then every undo function, last change first. Returns the errno of a
// write the terminal did not take, else 0.
int GiveBack(Occasion occasion) {
  const std::size_t count = g_state.change_count.load(std::memory_order_acquire);
  const int error = g_state.output_is_terminal ? WriteUndoTexts(occasion, count) : 0;
  const bool written = g_state.output_is_terminal && error == 0;
  for (std::size_t i = count; i-- > 0;) {
    const KeptChange& change = g_state.changes[i];
    if (occasion == Occasion::kEnd && written && change.drop_input)
      DropInputUntilDeviceAttributes();
    const bool ending = occasion != Occasion::kStop;
    void (*undo)() = ending && change.undo_at_end != nullptr ? change.undo_at_end : change.undo;
    if (undo != nullptr) undo();
  }
  return error;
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

}  // namespace session

using namespace session;

void TerminalSession::Make(const TerminalChange& change) {
  const std::lock_guard writer(g_state.writer);
  if (g_state.given_back_for_good.load()) return;  // a signal gave the terminal back: it stays so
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

}  // namespace terminal
