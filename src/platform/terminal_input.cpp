#include "platform/terminal_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "platform/terminal_families.hpp"

namespace platform {

namespace {

constexpr int kTimeoutMs = static_cast<int>(KeyDecoder::kEscTimeout.count());

}  // namespace

TerminalInput::TerminalInput(int in_fd, int wake_fd, std::function<bool()> take_wake)
    : in_fd_(in_fd),
      wake_fd_(wake_fd),
      take_wake_(std::move(take_wake)),
      decoder_(FamilyOfThisTerminal().keys) {}

TerminalInput::~TerminalInput() { Stop(); }

void TerminalInput::StartWatcher(Handlers handlers) {
  if (watcher_.joinable()) return;
  if (pipe(stop_pipe_) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
  watcher_handlers_ = std::move(handlers);
  watcher_ = std::thread([this] { WatchLoop(); });
}

void TerminalInput::Stop() {
  if (!watcher_.joinable()) return;
  const char byte = 0;
  if (write(stop_pipe_[1], &byte, 1) < 0) { /* the thread still ends at end of input */ }
  watcher_.join();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
  stop_pipe_[0] = stop_pipe_[1] = -1;
}

// Waits up to timeout_ms (-1: no limit) for input, a wake or a stop; reads what came
// into buffered_.
TerminalInput::ReadResult TerminalInput::WaitAndRead(int timeout_ms, bool watch_stop) {
  for (;;) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {in_fd_, POLLIN, 0};
    const nfds_t wake_index = count;
    if (wake_fd_ >= 0) fds[count++] = {wake_fd_, POLLIN, 0};
    const nfds_t stop_index = count;
    if (watch_stop && stop_pipe_[0] >= 0) fds[count++] = {stop_pipe_[0], POLLIN, 0};
    const int ready = poll(fds.data(), count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadResult::kEnd;
    }
    if (ready == 0) return ReadResult::kTimeout;
    if (stop_index < count && fds[stop_index].revents != 0) return ReadResult::kStop;
    if (wake_index < count && wake_index != stop_index && fds[wake_index].revents != 0) {
      if (take_wake_ && take_wake_()) return ReadResult::kWake;
    }
    if (fds[0].revents != 0) {
      std::array<std::uint8_t, 4096> chunk{};
      const ssize_t got = read(in_fd_, chunk.data(), chunk.size());
      if (got > 0) {
        buffered_.insert(buffered_.end(), chunk.begin(), chunk.begin() + got);
        return ReadResult::kData;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return ReadResult::kEnd;  // end of file, or the terminal hung up (EIO)
    }
  }
}

void TerminalInput::DecodeBuffered(DecodedInput& decoded) {
  if (buffered_.empty()) return;
  const std::vector<std::uint8_t> bytes(buffered_.begin(), buffered_.end());
  buffered_.clear();
  if (scan_codes_) {
    scan_codes_(bytes, decoded);
  } else {
    decoder_.Feed(bytes, decoded);
  }
}

void TerminalInput::Deliver(const Handlers& handlers, ReadResult result) {
  DecodedInput decoded;
  DecodeBuffered(decoded);
  if (result == ReadResult::kTimeout || result == ReadResult::kEnd) decoder_.Flush(decoded);
  if ((!decoded.keys.empty() || !decoded.replies.empty()) && handlers.input) {
    handlers.input(decoded);
  }
  if (result == ReadResult::kWake && handlers.woke) handlers.woke();
  if (result == ReadResult::kEnd) {
    ended_ = true;
    if (handlers.ended) handlers.ended();
  }
}

void TerminalInput::WatchLoop() {
  for (;;) {
    const int timeout = decoder_.HasPartial() ? kTimeoutMs : -1;
    const ReadResult result = WaitAndRead(timeout, /*watch_stop=*/true);
    if (result == ReadResult::kStop) return;
    Deliver(watcher_handlers_, result);
    if (result == ReadResult::kEnd) return;
  }
}

std::optional<std::uint8_t> TerminalInput::ReadByte() {
  while (buffered_.empty()) {
    if (ended_) return std::nullopt;
    const ReadResult result = WaitAndRead(-1, /*watch_stop=*/false);
    if (result == ReadResult::kEnd) ended_ = true;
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
      const ReadResult result = WaitAndRead(-1, /*watch_stop=*/false);
      if (result == ReadResult::kWake) {
        if (handlers.woke) handlers.woke();
        return;
      }
      if (result == ReadResult::kEnd) ended_ = true;
    }
    DecodedInput decoded;
    DecodeBuffered(decoded);
    if (ended_) decoder_.Flush(decoded);
    stream_keys_.insert(stream_keys_.end(), decoded.keys.begin(), decoded.keys.end());
    decoded.keys.clear();
    if (!decoded.replies.empty() && handlers.input) handlers.input(decoded);
  }
  if (!stream_keys_.empty()) {
    DecodedInput next;
    next.keys.push_back(stream_keys_.front());
    stream_keys_.pop_front();
    if (handlers.input) handlers.input(next);
  }
  if (stream_keys_.empty() && ended_ && handlers.ended) handlers.ended();
}

}  // namespace platform
