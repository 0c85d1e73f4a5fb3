/*
 * Chooses the parts for each end of the program separately: a console or a byte stream for input,
 * and a console or plain output. Exactly one of screen_ and plain_ is set, and one of
 * console_keys_ and stream_keys_, which display() and keys() rely on. The constructor takes the
 * console over last, and Finish undoes this after the final frame.
 */
#include "windows/windows_platform.hpp"

#include <cerrno>
#include <string_view>
#include <utility>

#include "common/printer_timeout.hpp"
#include "windows/clock.hpp"

namespace windows {
namespace {

// The errno of a failed write to a pipe or file, for the same words as elsewhere.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
  }
}

// The plain stream's bytes to a pipe or file: 0, or the errno of the failure.
common::PlainStream::Write WriterTo(HANDLE output) {
  return [output](std::string_view bytes) {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ==
          0) {
        return ErrnoOf(GetLastError());
      }
      // A write may take only part of the bytes; the loop sends the rest.
      bytes.remove_prefix(written);
    }
    return 0;
  };
}

}  // namespace

WindowsPlatform::WindowsPlatform(HANDLE input, HANDLE output, ClosingReport report_at_closing)
    : session_(input, output), printer_(common::PrinterTimeoutFromEnvironment()) {
  if (session_.output_is_console()) {
    screen_.emplace(output);
  } else {
    plain_.emplace(WriterTo(output));
  }
  if (session_.input_is_console()) {
    console_keys_.emplace(
        input,
        [this] {
          // Runs on the watcher thread; screen_ is empty when only the input is a console.
          if (screen_) screen_->NoteResize();
        },
        [this, report = std::move(report_at_closing)] { report(printer_.CloseForGood()); });
  } else {
    stream_keys_.emplace(input);
  }
  session_.TakeOver();
}

pc::Display& WindowsPlatform::display() {
  return screen_ ? static_cast<pc::Display&>(*screen_) : *plain_;
}

pc::KeySource& WindowsPlatform::keys() {
  return console_keys_ ? static_cast<pc::KeySource&>(*console_keys_) : *stream_keys_;
}

pc::Clock WindowsPlatform::clock() const { return LocalTimeOfDay; }

std::function<void(std::uint8_t)> WindowsPlatform::plain_sink() {
  if (!plain_) return {};
  return [this](std::uint8_t byte) { plain_->Put(byte); };
}

WindowsPlatform::Outcome WindowsPlatform::Finish(pc::Frame& last) {
  // The watcher is joined first, so no key or resize comes in while the console is being given
  // back.
  if (console_keys_) console_keys_->Stop();
  if (screen_) {
    // The last frame is drawn before GiveBack restores the old colours and size.
    screen_->Present(last);
  } else {
    plain_->Finish(last);
  }
  session_.GiveBack(last);
  Outcome outcome{.job_problem = printer_.CloseForGood()};
  // Read after the last output, so that a failure there is reported too.
  outcome.write_error = display().write_error();
  return outcome;
}

}  // namespace windows
