#include "terminal/session/terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "terminal/session/sequences.hpp"
#include "terminal/session/terminal_families.hpp"
#include "terminal/session/terminal_state.hpp"

// The terminal session: whether input and output are terminals, the raw modes, the wake
// pipe, and the changes every session makes. Its other parts are named in
// terminal_state.hpp.
namespace terminal {
namespace session {

void Wake() {
  int saved_errno = errno;
  g_state.woken.store(true);
  char byte = 'w';
  [[maybe_unused]] ssize_t n = ::write(g_state.wake_write, &byte, 1);  // full pipe: woken anyway
  errno = saved_errno;
}

}  // namespace session

using namespace session;

namespace {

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
      output_is_terminal_(::isatty(out_fd) == 1 && FamilyOfThisTerminal().cursor_addressing) {
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.output_is_terminal = output_is_terminal_;
  g_state.change_count.store(0);
  g_state.given_back.store(false);
  g_state.remake_texts.store(false);
  int wake[2] = {-1, -1};
  // Without it no resize or continue would reach the screen: no start, before the
  // terminal is touched.
  if (::pipe(wake) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  MakeNonBlocking(wake[0]);
  MakeNonBlocking(wake[1]);
  g_state.wake_read = wake[0];
  g_state.wake_write = wake[1];
  g_state.woken.store(false);
  g_state.given_back_for_good.store(false);

  if (input_is_terminal_ && ::tcgetattr(in_fd, &g_state.saved) == 0) {
    g_state.raw = RawModes(g_state.saved);
    Make({.make = TakeRawModes, .undo = GiveBackModes});
  }
  if (output_is_terminal_) Make({.undo_text = LookUndoText(FamilyOfThisTerminal().linux_console)});
  static_cast<void>(
      ::signal(SIGPIPE, SIG_IGN));  // a closed terminal or printer is an error, not an end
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

}  // namespace terminal
