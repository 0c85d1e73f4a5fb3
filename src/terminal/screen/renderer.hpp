#pragma once
// The display on a real terminal: each frame rasterized against what the terminal is
// known to show and sent in one write. The terminal's size is read at the first frame
// and after a resize (or a stop and continue), when what it shows is forgotten.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "pc/display.hpp"
#include "pc/frame.hpp"
#include "terminal/screen/rasterizer.hpp"
#include "terminal/screen/screen_shadow.hpp"
#include "terminal/screen/terminal_capabilities.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {

class TerminalRenderer final : public pc::Display {
 public:
  // Where the frames go: the terminal's one writer (TerminalSession::Send). Without one,
  // straight to out_fd (tests and benchmarks that hold no session).
  using Writer = std::function<WriteOutcome(std::string_view)>;
  // The terminal's size, asked at the first frame and after NoteResize; nothing when it
  // cannot be told (the text's own 80x25 is drawn then). Without one, out_fd's window
  // size. Building a frame never asks the terminal anything else.
  using Size = TerminalSize;
  using SizeSource = std::function<std::optional<Size>()>;
  TerminalRenderer(int out_fd, TerminalCapabilities caps, Writer writer = {}, SizeSource size = {});

  void Present(pc::Frame& frame) override;
  void Bell() override;
  // The terminal's size may have changed (or it was stopped and continued): the next
  // Present re-reads the size and repaints everything. Safe from any thread.
  void NoteResize() { resized_.store(true, std::memory_order_relaxed); }
  // The last frame before the program ends (Rasterizer::Finish).
  void Finish(pc::Frame& frame);

  std::uint64_t bytes_written() const { return bytes_written_; }
  int write_error() const override { return write_error_; }

 private:
  void ReadSizeIfResized();
  void Write(std::string_view bytes);

  int out_fd_;
  Writer writer_;
  SizeSource size_;
  Rasterizer rasterizer_;
  ScreenShadow shown_;
  std::atomic<bool> resized_{true};
  std::uint64_t bytes_written_ = 0;
  int write_error_ = 0;  // errno of the first write that failed
};

}  // namespace terminal
