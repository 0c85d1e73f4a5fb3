/*
 * Frames are rasterized against shown_ once any noted resize has been applied to it. Their bytes
 * leave through Write, as does the bell, so one place totals them and keeps the first error.
 */
#include "terminal/screen/renderer.hpp"

#include <sys/ioctl.h>

#include "terminal/session/sequences.hpp"

namespace terminal {

TerminalRenderer::TerminalRenderer(int out_fd, TerminalCapabilities caps, Writer writer,
                                   SizeSource size)
    : out_fd_(out_fd), writer_(std::move(writer)), size_(std::move(size)), rasterizer_(caps) {
  if (!size_) {
    size_ = [fd = out_fd_]() -> std::optional<Size> {
      winsize ws{};
      if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
      return Size{.rows = ws.ws_row, .cols = ws.ws_col};
    };
  }
}

void TerminalRenderer::Present(pc::Frame& frame) {
  ReadSizeIfResized();
  Write(rasterizer_.Draw(frame, shown_));
}

void TerminalRenderer::Bell() { Write(std::string_view(&seq::kBell, 1)); }

void TerminalRenderer::Finish(pc::Frame& frame) {
  ReadSizeIfResized();
  Write(rasterizer_.Finish(frame, shown_));
}

void TerminalRenderer::ReadSizeIfResized() {
  // Cleared before the size is read, so a resize noted during the read stays set for the next
  // frame.
  if (!resized_.exchange(false, std::memory_order_relaxed)) return;
  const std::optional<Size> size = size_();
  // A failed query or a zero dimension falls back to 80x25; even an unchanged size makes shown_
  // forget everything.
  shown_.Resize(size && size->rows > 0 && size->cols > 0 ? *size : Size{});
}

void TerminalRenderer::Write(std::string_view bytes) {
  // Also with nothing to draw: the writer may have bytes of its own waiting.
  const WriteOutcome outcome = writer_ ? writer_(bytes) : WriteAll(out_fd_, bytes);
  bytes_written_ += outcome.written;
  if (write_error_ == 0) write_error_ = outcome.error;
}

}  // namespace terminal
