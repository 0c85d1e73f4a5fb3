#include "terminal/keys/terminal_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "terminal/session/terminal_families.hpp"

namespace terminal {

TerminalInput::TerminalInput(int in_fd, int wake_fd, std::function<bool()> take_wake)
    : in_fd_(in_fd),
      wake_fd_(wake_fd),
      take_wake_(std::move(take_wake)),
      decoder_(FamilyOfThisTerminal().keys) {}

TerminalInput::~TerminalInput() { Stop(); }

void TerminalInput::StartWatcher(Handlers handlers) {
  if (watcher_.joinable()) return;
  DrainKick();
  stopping_.store(false, std::memory_order_release);
  watcher_handlers_ = std::move(handlers);
  watcher_ = std::thread([this] { WatchLoop(); });
}

void TerminalInput::Stop() {
  if (!watcher_.joinable()) return;
  stopping_.store(true, std::memory_order_release);
  Kick();
  watcher_.join();
}

// ------------------------------------------------------------------ one round of reading

// Waits up to timeout_ms (-1: no limit) for the terminal and its wake source
// (`watch_input`) and for a kick (`watch_kick`).
TerminalInput::Waited TerminalInput::WaitForTerminal(bool watch_input, bool watch_kick,
                                                     int timeout_ms) const {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  const auto watch = [&fds, &count](bool wanted, int fd) -> pollfd* {
    if (!wanted || fd < 0) return nullptr;
    fds[count] = {fd, POLLIN, 0};
    return &fds[count++];
  };
  const pollfd* input = watch(watch_input, in_fd_);
  const pollfd* wake = watch(watch_input, wake_fd_);
  const pollfd* kick = watch(watch_kick, kick_.fd());
  const int ready = poll(fds.data(), count, timeout_ms);
  Waited waited;
  if (ready < 0) {
    waited.failed = errno != EINTR;  // a signal: the caller looks again
    return waited;
  }
  waited.timed_out = ready == 0;
  const auto fired = [](const pollfd* fd) { return fd != nullptr && fd->revents != 0; };
  waited.input = fired(input);
  waited.wake = fired(wake);
  waited.kick = fired(kick);
  return waited;
}

// Takes the wake and reads what the wait found; notes the Esc timeout's end.
TerminalInput::Round TerminalInput::ReadWhatCame(const Waited& waited) {
  Round round;
  if (waited.failed) {
    round.ended = true;
    return round;
  }
  if (waited.wake && take_wake_ && take_wake_()) round.woke = true;
  if (waited.input) {
    ReadChunk(round);
  } else if (waited.timed_out && decoder_.HasPartial() && Clock::now() >= esc_deadline_) {
    round.flush = true;
  }
  return round;
}

// Reads what is there into buffered_; false when nothing was read.
bool TerminalInput::ReadChunk(Round& round) {
  std::array<std::uint8_t, 4096> chunk;  // not cleared: read fills what is used
  const ssize_t got = read(in_fd_, chunk.data(), chunk.size());
  if (got > 0) {
    buffered_.insert(buffered_.end(), chunk.begin(), chunk.begin() + got);
    round.data = true;
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  round.ended = true;  // end of file, or the terminal hung up (EIO)
  return false;
}

void TerminalInput::DecodeBuffered(common::DecodedInput& decoded) {
  if (buffered_.empty()) return;
  decoding_.assign(buffered_.begin(), buffered_.end());
  buffered_.clear();
  if (scan_codes_) {
    scan_codes_(decoding_, decoded);
  } else {
    decoder_.Feed(decoding_, decoded);
  }
}

void TerminalInput::Deliver(const Handlers& handlers, const Round& round) {
  common::DecodedInput& decoded = delivered_;
  decoded.keys.clear();
  decoded.replies.clear();
  DecodeBuffered(decoded);
  if (round.flush || round.ended) {
    decoder_.Flush(decoded);
  } else if (round.data && decoder_.HasPartial()) {
    NoteEscStart();
  }
  if ((!decoded.keys.empty() || !decoded.replies.empty()) && handlers.input) {
    handlers.input(decoded);
  }
  if (round.woke && handlers.woke) handlers.woke();
  if (round.ended) {
    ended_.store(true, std::memory_order_release);
    if (handlers.ended) handlers.ended();
  }
}

// The timeout runs from the last read that left a sequence begun, whichever thread
// made it.
void TerminalInput::NoteEscStart() {
  esc_deadline_ = Clock::now() + common::KeyDecoder::kEscTimeout;
}

// How long a wait may last before a begun sequence is taken as it is; -1: no limit.
int TerminalInput::EscTimeLeftMs() const {
  if (!decoder_.HasPartial()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(esc_deadline_ - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// ------------------------------------------------------------------ the turn

// The watcher sleeps in poll() on the kick descriptor alone while it has not got the
// turn, and is kicked at each change. A wait keeps the turn when it ends: the next wait
// finds it still taken, so a key that ends one wait and the next wait cost the watcher
// no wake-up; the turn goes back only when the program works on (LetWatcherRead).
void TerminalInput::TakeTurn() {
  if (app_has_turn_) return;
  turn_.fetch_add(1, std::memory_order_acq_rel);
  app_has_turn_ = true;
  Kick();
}

void TerminalInput::LetWatcherRead() {
  if (!app_has_turn_) return;
  turn_.fetch_add(1, std::memory_order_acq_rel);
  app_has_turn_ = false;
  Kick();
}

void TerminalInput::Kick() const { kick_.Wake(); }

void TerminalInput::DrainKick() const { kick_.Drain(); }

void TerminalInput::WatchLoop() {
  while (WatchOnce()) {
  }
}

// One look of the watcher; false once it must end.
bool TerminalInput::WatchOnce() {
  if (stopping_.load(std::memory_order_acquire) || ended_.load(std::memory_order_acquire)) {
    return false;
  }
  const std::uint32_t turn = turn_.load(std::memory_order_acquire);
  if (!WatcherHasTurn(turn)) {
    if (WaitForTerminal(false, true, -1).kick) DrainKick();
    return true;
  }
  int timeout = -1;
  {
    std::lock_guard lock(read_mutex_);
    timeout = EscTimeLeftMs();
  }
  const Waited waited = WaitForTerminal(true, true, timeout);
  if (waited.kick) DrainKick();
  std::lock_guard lock(read_mutex_);
  // The application thread took the turn meanwhile: what the wait saw is its to read.
  if (turn_.load(std::memory_order_acquire) != turn) return true;
  const Round round = ReadWhatCame(waited);
  Deliver(watcher_handlers_, round);
  return !round.ended;
}

// The first lock after the turn passed waits out a hand-on of the watcher's under way
// (after it the watcher finds the turn changed and reads nothing more), so `done` is
// asked after that lock: news the watcher handed on just then ends the wait at once.
bool TerminalInput::ReadUntil(const std::function<bool()>& done) {
  if (!watcher_.joinable() || ended_.load(std::memory_order_acquire)) {
    return false;
  }
  TakeTurn();
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(read_mutex_);
      timeout = EscTimeLeftMs();
    }
    if (done() || ended_.load(std::memory_order_acquire)) break;
    const Waited waited = WaitForTerminal(true, false, timeout);
    std::lock_guard lock(read_mutex_);
    Deliver(watcher_handlers_, ReadWhatCame(waited));
  }
  return true;
}

// ------------------------------------------------------------------ a redirected input

std::optional<std::uint8_t> TerminalInput::ReadByte() {
  while (buffered_.empty()) {
    if (ended_) return std::nullopt;
    if (ReadWhatCame(WaitForTerminal(true, false, -1)).ended) ended_ = true;
  }
  const std::uint8_t byte = buffered_.front();
  buffered_.pop_front();
  return byte;
}

// A redirected input hands over one key per call, so that the program takes its next
// key only when it waits for one: what a script's keys do never depends on how the pipe
// split them. Nor does the Esc timeout apply: a byte stream has no key timing, so a
// sequence cut short waits for its rest or for the end of the input.
void TerminalInput::Pump(const Handlers& handlers) {
  while (stream_keys_.empty() && !ended_) {
    if (buffered_.empty()) {
      const Round round = ReadWhatCame(WaitForTerminal(true, false, -1));
      if (round.woke) {
        if (handlers.woke) handlers.woke();
        return;
      }
      if (round.ended) ended_ = true;
    }
    common::DecodedInput decoded;
    DecodeBuffered(decoded);
    if (ended_) decoder_.Flush(decoded);
    stream_keys_.insert(stream_keys_.end(), decoded.keys.begin(), decoded.keys.end());
    decoded.keys.clear();
    if (!decoded.replies.empty() && handlers.input) handlers.input(decoded);
  }
  if (!stream_keys_.empty()) {
    common::DecodedInput next;
    next.keys.push_back(stream_keys_.front());
    stream_keys_.pop_front();
    if (handlers.input) handlers.input(next);
  }
  if (stream_keys_.empty() && ended_ && handlers.ended) handlers.ended();
}

}  // namespace terminal
