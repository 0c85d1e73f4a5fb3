#include "terminal/platform/terminal_platform.hpp"

#include <unistd.h>

#include <span>
#include <string_view>
#include <utility>

#include "common/printer_timeout.hpp"
#include "terminal/screen/terminal_capabilities.hpp"
#include "terminal/session/clock.hpp"
#include "terminal/session/write_all.hpp"

namespace terminal {

TerminalPlatform::TerminalPlatform(SignalEndReport report_at_signal_end)
    : session_(STDIN_FILENO, STDOUT_FILENO),
      renderer_(session_.output_is_terminal()
                    ? std::optional<TerminalRenderer>(
                          std::in_place, STDOUT_FILENO, DetectCapabilities(),
                          [this](std::string_view bytes) { return session_.Send(bytes); })
                    : std::nullopt),
      plain_(session_.output_is_terminal()
                 ? std::nullopt
                 : std::optional<common::PlainStream>(std::in_place, WriterTo(STDOUT_FILENO),
                                                      DetectCapabilities().utf8)),
      printer_complaint_(common::PrinterTimeoutComplaint()),
      printer_(common::PrinterTimeoutFromEnvironment(), &signals_.closing()),
      input_(STDIN_FILENO, session_.wake_fd(), [this] { return session_.TakeWake(); }),
      wait_(input_),
      shown_(shown_display(), input_),
      keys_(input_, session_, renderer_ ? &*renderer_ : nullptr) {
  // A terminating signal: the printer first (a printer that is a terminal line gets its
  // modes back before the terminal does; the job is finished with what was printed), then
  // the screen's writer stops and the terminal is given back.
  signals_.SetEnding([this, report = std::move(report_at_signal_end)](int) {
    const std::string job_problem = printer_.CloseForGood();
    session_.GiveBackForSignal();
    report(printer_complaint_, job_problem);
  });
  // A virtual console gives the PC's own keys; any other terminal is asked for the
  // keyboard protocol (on the console its answer would come in among the scan codes).
  if (session_.input_is_terminal()) {
    raw_keyboard_ = RawConsoleKeyboard::TakeIfConsole(STDIN_FILENO, session_);
  }
  if (raw_keyboard_) {
    input_.UseScanCodes([this](std::span<const std::uint8_t> bytes, common::DecodedInput& out) {
      raw_keyboard_->Translate(bytes, out);
    });
  } else {
    session_.QueryKeyboardProtocol();
  }
}

pc::Clock TerminalPlatform::clock() const { return LocalTimeOfDay; }

std::function<void(std::uint8_t)> TerminalPlatform::plain_sink() {
  if (!plain_) return {};
  return [this](std::uint8_t byte) { plain_->Put(byte); };
}

pc::Display& TerminalPlatform::shown_display() {
  return renderer_ ? static_cast<pc::Display&>(*renderer_) : *plain_;
}

TerminalPlatform::Outcome TerminalPlatform::Finish(pc::Frame& last) {
  input_.Stop();
  if (renderer_) {
    renderer_->Finish(last);
  } else {
    plain_->Finish(last);
  }
  const int restore_error = session_.Restore();
  Outcome outcome{.job_problem = printer_.CloseForGood(), .printer_complaint = printer_complaint_};
  signals_.Stop();
  const int display_error = shown_display().write_error();
  outcome.write_error = display_error != 0 ? display_error : restore_error;
  return outcome;
}

}  // namespace terminal
