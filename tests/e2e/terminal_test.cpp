// The terminal session on a pseudo-terminal: raw mode, giving the terminal back on every
// way out (Restore, terminating and crash signals, a stop), and what the environment says
// the terminal can show.
#include "terminal/session/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator.hpp"
#include "scoped_environment.hpp"
#include "terminal/session/sequences.hpp"
#include "terminal/session/signal_thread.hpp"
#include "terminal/screen/terminal_capabilities.hpp"
#include "terminal/session/terminal_families.hpp"

namespace terminal {
namespace {

TEST(DetectCapabilitiesTest, ReadsTheEnvironment) {
  const std::optional<std::string> unset;
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    TerminalCapabilities want;
  };
  const Case cases[] = {
      {{}, {.truecolor = false, .no_color = false, .utf8 = true, .linux_console = false}},
      {{{"COLORTERM", "truecolor"}}, {.truecolor = true}},
      {{{"COLORTERM", "24bit"}}, {.truecolor = true}},
      {{{"COLORTERM", "yes"}}, {.truecolor = false}},
      {{{"NO_COLOR", "1"}}, {.no_color = true}},
      {{{"NO_COLOR", ""}}, {.no_color = false}},
      {{{"LANG", "en_US.UTF-8"}}, {.utf8 = true}},
      {{{"LANG", "de_DE.utf8"}}, {.utf8 = true}},
      {{{"LANG", "C"}}, {.utf8 = false}},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, {.utf8 = false}},
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, {.utf8 = true}},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "POSIX"}, {"LANG", "en_US.UTF-8"}}, {.utf8 = false}},
      {{{"TERM", "linux"}}, {.linux_console = true}},
      {{{"TERM", "xterm-256color"}}, {.linux_console = false}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::optional<std::string>> env = {
        {"COLORTERM", unset}, {"NO_COLOR", unset}, {"LC_ALL", unset},
        {"LC_CTYPE", unset},  {"LANG", unset},     {"TERM", unset}};
    for (const auto& [name, value] : c.env) env[name] = value;
    ScopedEnvironment scope(env);
    SCOPED_TRACE(testing::PrintToString(c.env));
    TerminalCapabilities got = DetectCapabilities();
    EXPECT_EQ(got.truecolor, c.want.truecolor);
    EXPECT_EQ(got.no_color, c.want.no_color);
    EXPECT_EQ(got.utf8, c.want.utf8);
    EXPECT_EQ(got.linux_console, c.want.linux_console);
  }
}

// TERM values a row's patterns name, and near misses that belong to a later row.
std::vector<std::string> NamesOf(std::string_view pattern) {
  if (pattern == "*") return {"xterm-256color", "vt100", ""};
  if (pattern.ends_with('*')) {
    const std::string stem(pattern.substr(0, pattern.size() - 1));
    return {stem, stem + "-256color", stem + ".xterm-256color"};
  }
  const std::string name(pattern);
  return {name, name + "-256color", name + "-m"};
}

// Every row of the family table is what both the key decoder and the capabilities get
// for each TERM the row names, and a TERM that only begins like a row's own name is not
// that family.
TEST(TerminalFamiliesTest, EveryRowReachesTheDecoderAndTheCapabilities) {
  for (const TerminalFamily& family : kTerminalFamilies) {
    for (std::string_view pattern : family.terms) {
      if (pattern.empty()) continue;
      for (const std::string& term : NamesOf(pattern)) {
        SCOPED_TRACE(std::string(family.name) + ", TERM=" + term);
        EXPECT_EQ(&FamilyOfTerm(term), &family);
        EXPECT_EQ(KeyDialectForTerm(term), family.keys);
        ScopedEnvironment scope({{"TERM", term}});
        EXPECT_EQ(&FamilyOfThisTerminal(), &family);
        const TerminalCapabilities caps = DetectCapabilities();
        EXPECT_EQ(caps.bce, family.erase_fills_with_pen);
        EXPECT_EQ(caps.linux_console, family.linux_console);
      }
      if (!pattern.ends_with('*')) {
        const std::string longer = std::string(pattern) + "52";
        SCOPED_TRACE(std::string(family.name) + ", TERM=" + longer);
        EXPECT_NE(&FamilyOfTerm(longer), &family);
      }
    }
  }
  ScopedEnvironment unset({{"TERM", std::nullopt}});
  EXPECT_EQ(&FamilyOfThisTerminal(), &kTerminalFamilies.back());
}

// A fresh pseudo-terminal in the system's default (cooked) modes.
struct PtyPair {
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
  }
  ~PtyPair() {
    ::close(master);
    ::close(slave);
  }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave, &modes);
    return modes;
  }
  // Everything written to the terminal so far: a marker is written behind it and the
  // output read up to the marker.
  std::string Output() const {
    static constexpr char kMarker = '\x01';
    [[maybe_unused]] ssize_t n = ::write(slave, &kMarker, 1);
    std::string text;
    for (char ch; ::read(master, &ch, 1) == 1 && ch != kMarker;) text += ch;
    return text;
  }
  int master = -1;
  int slave = -1;
};

bool IsRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
         (modes.c_iflag & (IXON | ICRNL | BRKINT | ISTRIP | INPCK)) == 0 &&
         (modes.c_oflag & OPOST) == 0 && (modes.c_cflag & CSIZE) == CS8 && modes.c_cc[VMIN] == 1 &&
         modes.c_cc[VTIME] == 0;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// What a terminal shows after some output: cursor, pen and whether a scroll region is
// still set.
struct TerminalState {
  bool cursor_visible = true;
  int cursor_row = 0;
  bool pen_default = false;
  bool scroll_region_free = false;
};

TerminalState Emulate(const std::string& bytes) {
  emulator::Screen screen(25, 80);
  screen.Feed(bytes);
  TerminalState state;
  state.cursor_visible = screen.CursorVisible();
  state.cursor_row = screen.CursorRow();
  const emulator::Cell pen = screen.Pen();
  state.pen_default =
      pen.fg == emulator::kDefaultColour && pen.bg == emulator::kDefaultColour && !pen.blink;
  // A line feed on row 10 scrolls a region 5-10; on a free screen it moves to row 11.
  screen.Feed("\x1b[10;1H\n");
  state.scroll_region_free = screen.CursorRow() == 11;
  return state;
}

TEST(TerminalSessionTest, RawModeUntilRestoreThenTheOldModesAndSequencesOnce) {
  PtyPair pty;
  termios before = pty.Modes();
  {
    TerminalSession session(pty.slave, pty.slave);
    EXPECT_TRUE(session.input_is_terminal());
    EXPECT_TRUE(session.output_is_terminal());
    EXPECT_TRUE(IsRaw(pty.Modes()));
    session.Make({.undo_text = "<first>"});
    session.Make({.make_text = "<make second>", .undo_text = "<second>"});
    EXPECT_EQ(pty.Output(), "<make second>");  // only what makes a change, before the end

    [[maybe_unused]] ssize_t n = ::write(pty.slave, "\x1b[?25l\x1b[31;5m", 12);
    session.Restore();
    std::string sent = pty.Output();
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    // The changes are undone last first.
    EXPECT_LT(sent.find("<second>"), sent.find("<first>"));
    ASSERT_NE(sent.find("<first>"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[0 q"), std::string::npos);  // the terminal's own cursor shape
    TerminalState shown = Emulate("\x1b[?25l\x1b[31;5m" + sent);
    EXPECT_TRUE(shown.cursor_visible);
    EXPECT_TRUE(shown.pen_default);

    session.Restore();
    EXPECT_EQ(pty.Output(), "");
  }
  EXPECT_EQ(pty.Output(), "");  // the destructor restores nothing twice
  EXPECT_TRUE(SameModes(pty.Modes(), before));
}

// A terminal that is gone (its master side closed) does not take the restore text: the
// failure is told, once.
TEST(TerminalSessionTest, RestoreTellsOfATerminalThatTookNothing) {
  PtyPair pty;
  TerminalSession session(pty.slave, pty.slave);
  ASSERT_TRUE(IsRaw(pty.Modes()));
  ::close(pty.master);
  pty.master = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // for the destructor to close
  EXPECT_EQ(session.Restore(), EIO);
  EXPECT_EQ(session.Restore(), 0);  // nothing left to give back
}

TEST(TerminalSessionTest, NotATerminalIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    TerminalSession session(fds[0], fds[1]);
    EXPECT_FALSE(session.input_is_terminal());
    EXPECT_FALSE(session.output_is_terminal());
    session.Make({.make_text = "<push>", .undo_text = "<pop>"});
    session.Restore();
  }
  ::close(fds[1]);
  char byte;
  EXPECT_EQ(::read(fds[0], &byte, 1), 0);  // not one byte was written
  ::close(fds[0]);
}

TEST(TerminalSessionTest, WindowChangeWakesOnce) {
  PtyPair pty;
  terminal::SignalThread signals;
  TerminalSession session(pty.slave, pty.slave);
  EXPECT_FALSE(session.TakeWake());
  ::kill(::getpid(), SIGWINCH);
  pollfd p{session.wake_fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_TRUE(session.TakeWake());
  EXPECT_FALSE(session.TakeWake());
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

// The process group a child runs in: one of its own, whose stop really stops it, or a new
// session's, which is orphaned (its parent is outside it), so the kernel discards its stops.
enum class Group { kOwn, kOrphaned };

// Starts `body` in a child with a session on the pty, after leaving the terminal in a
// state a frame could leave it in.
template <typename Body>
pid_t StartChild(PtyPair& pty, Body body, Group group = Group::kOwn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (group == Group::kOwn) {
      ::setpgid(0, 0);
    } else {
      ::setsid();
    }
    // A sanitizer's crash handler would be handed the crash and exit its own way.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
    // As the program does: the signals from outside taken by a thread of their own.
    terminal::SignalThread signals;
    TerminalSession session(pty.slave, pty.slave);
    signals.SetEnding([&session](int) { session.GiveBackForSignal(); });
    session.Make({.make_text = "<push>", .undo_text = "\x1b[<u"});
    // A scroll region, hidden cursor, colours and a sequence cut off half-way.
    const char mess[] = "\x1b[5;10r\x1b[3;7H\x1b[?25l\x1b[31;44;5m\x1b[38;5";
    [[maybe_unused]] ssize_t n = ::write(pty.slave, mess, sizeof mess - 1);
    body(session);
    ::_exit(42);
  }
  return pid;
}

// A signal from outside: to the process, which the signal thread takes (raise() would
// send it to the calling thread alone, which leaves it blocked).
void SendToSelf(int sig) {
  ::kill(::getpid(), sig);
  // The signal thread acts now: whatever follows in the caller happens after it.
  for (;;) ::pause();
}

// SIGTSTP the same way, back once the terminal is taken again after the stop (or the
// stop the kernel discarded), which asks for a repaint.
void StopSelf(TerminalSession& session) {
  ::kill(::getpid(), SIGTSTP);
  pollfd woken{session.wake_fd(), POLLIN, 0};
  ::poll(&woken, 1, -1);
}

int Wait(pid_t pid, int flags = 0) {
  int status = 0;
  ::waitpid(pid, &status, flags);
  return status;
}

// Memory whose touch is a real fault (and no undefined behaviour a sanitizer would catch
// first).
void* InaccessiblePage() {
  return ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

TEST(TerminalSessionTest, TerminatingAndCrashSignalsRestoreAndKeepTheirStatus) {
  struct Case {
    const char* name;
    int signal;
    void (*end)();
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, [] { SendToSelf(SIGTERM); }},
      {"SIGHUP", SIGHUP, [] { SendToSelf(SIGHUP); }},
      {"SIGINT", SIGINT, [] { SendToSelf(SIGINT); }},
      {"SIGQUIT", SIGQUIT, [] { SendToSelf(SIGQUIT); }},
      {"abort", SIGABRT, [] { std::abort(); }},
      {"SIGFPE", SIGFPE, [] { ::raise(SIGFPE); }},
      {"fault", SIGSEGV, [] { *static_cast<volatile int*>(InaccessiblePage()) = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    termios before = pty.Modes();
    int status = Wait(StartChild(pty, [&](TerminalSession&) { c.end(); }));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    std::string sent = pty.Output();
    EXPECT_NE(sent.find("\x1b[<u"), std::string::npos);
    TerminalState shown = Emulate(sent);
    EXPECT_TRUE(shown.cursor_visible);
    EXPECT_TRUE(shown.pen_default);
    EXPECT_TRUE(shown.scroll_region_free);
  }
}

// After a stop, or a stop the kernel discarded: raw again, told to draw everything anew,
// and the writer makes the changes' texts again before its own bytes.
void ExitTakenAgain(PtyPair& pty, TerminalSession& session) {
  termios modes{};
  ::tcgetattr(pty.slave, &modes);
  const bool woken = session.TakeWake();
  session.Send("<frame>");
  ::_exit(IsRaw(modes) && woken ? 0 : 1);
}

void ExpectGivenBack(const PtyPair& pty, const termios& before) {
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  const std::string sent = pty.Output();
  EXPECT_NE(sent.find("\x1b[<u"), std::string::npos) << sent;
  TerminalState shown = Emulate(sent);
  EXPECT_TRUE(shown.cursor_visible);
  EXPECT_TRUE(shown.pen_default);
}

TEST(TerminalSessionTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  PtyPair pty;
  termios before = pty.Modes();
  pid_t child = StartChild(pty, [&pty](TerminalSession& session) {
    StopSelf(session);
    ExitTakenAgain(pty, session);
  });
  ASSERT_TRUE(WIFSTOPPED(Wait(child, WUNTRACED)));
  ExpectGivenBack(pty, before);

  ::kill(child, SIGCONT);
  int status = Wait(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(pty.Output(), "<push><frame>");
}

// Under setsid (a tmux pane's own command) the kernel discards the stop: the terminal,
// given back for it, is taken again at once.
TEST(TerminalSessionTest, StopTheKernelDiscardsTakesTheTerminalAgainAtOnce) {
  PtyPair pty;
  termios before = pty.Modes();
  pid_t child = StartChild(
      pty,
      [&pty](TerminalSession& session) {
        StopSelf(session);
        ExitTakenAgain(pty, session);
      },
      Group::kOrphaned);
  int status = Wait(child, WUNTRACED);
  ASSERT_TRUE(WIFEXITED(status)) << "stopped after all";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string sent = pty.Output();
  const std::size_t pop = sent.find("\x1b[<u");
  ASSERT_NE(pop, std::string::npos) << "not given back for the stop";
  EXPECT_EQ(sent.substr(sent.size() - 13), "<push><frame>");
  EXPECT_FALSE(SameModes(pty.Modes(), before));
}

// A change whose end asks for more than its stop (the console's raw keyboard tells its
// guardian all is well only at the end): the stop runs its undo, every end its
// undo_at_end, and a stop the kernel discards makes it again.
int g_mark_fd = -1;
void Mark(std::string_view text) {
  [[maybe_unused]] ssize_t n = ::write(g_mark_fd, text.data(), text.size());
}
void MarkMake() { Mark("<make>"); }
void MarkStopUndo() { Mark("<stop undo>"); }
void MarkEndUndo() { Mark("<end undo>"); }

TEST(TerminalSessionTest, StopAndEndRunTheirOwnUndo) {
  struct Case {
    const char* name;
    void (*end)(TerminalSession&);
    int signal;  // 0: the child exits
    const char* marks;
  };
  const Case cases[] = {
      {"Restore", [](TerminalSession& s) { s.Restore(); }, 0, "<make><end undo>"},
      {"SIGTERM", [](TerminalSession&) { SendToSelf(SIGTERM); }, SIGTERM, "<make><end undo>"},
      {"abort", [](TerminalSession&) { std::abort(); }, SIGABRT, "<make><end undo>"},
      {"stop then Restore",
       [](TerminalSession& s) {
         StopSelf(s);
         s.Restore();
       },
       0, "<make><stop undo><make><end undo>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    pid_t child = StartChild(
        pty,
        [&pty, &c](TerminalSession& session) {
          g_mark_fd = pty.slave;
          session.Make({.make = MarkMake, .undo = MarkStopUndo, .undo_at_end = MarkEndUndo});
          c.end(session);
          ::_exit(0);
        },
        Group::kOrphaned);
    const int status = Wait(child, WUNTRACED);
    if (c.signal == 0) {
      ASSERT_TRUE(WIFEXITED(status));
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
    }
    std::string marks;
    const std::string sent = pty.Output();
    for (std::size_t at = sent.find('<'); at != std::string::npos; at = sent.find('<', at + 1)) {
      for (const char* mark : {"<make>", "<stop undo>", "<end undo>"}) {
        if (sent.compare(at, std::strlen(mark), mark) == 0) marks += mark;
      }
    }
    EXPECT_EQ(marks, c.marks) << sent;
  }
}

// The kitty keyboard protocol: asked at start; an answer from the reading thread is
// pushed by the one writer ahead of its next bytes, once; the end pops it and drops
// what the terminal sent before it saw the pop. A terminal that only answers the device
// attributes keeps its legacy keys and gets neither push nor pop.
TEST(TerminalSessionTest, KeyboardProtocolIsPushedByTheWriterOnlyWhenAnswered) {
  const common::TerminalReply device{common::TerminalReply::Kind::kDeviceAttributes};
  const common::TerminalReply kitty{common::TerminalReply::Kind::kKittyFlags};
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "not answered");
    PtyPair pty;
    TerminalSession session(pty.slave, pty.slave);
    session.QueryKeyboardProtocol();
    EXPECT_EQ(pty.Output(), seq::kKeyboardProtocolQuery);
    EXPECT_FALSE(session.TakeReplies({&device, 1}));
    if (answered) {
      EXPECT_TRUE(session.TakeReplies({&kitty, 1}));
      EXPECT_FALSE(session.TakeReplies({&kitty, 1})) << "pushed twice";
    }
    EXPECT_EQ(pty.Output(), "") << "written from the reading thread";
    session.Send("<frame>");
    session.Send("<frame>");
    const std::string push = answered ? std::string(seq::kKeyboardProtocolPush) : "";
    EXPECT_EQ(pty.Output(), push + "<frame><frame>");

    // A key's release sent before the terminal took the pop, then its answer.
    const std::string late = "\x1b[97;1:3u\x1b[?62;22c";
    if (answered) {
      ASSERT_EQ(::write(pty.master, late.data(), late.size()), static_cast<ssize_t>(late.size()));
    }
    session.Restore();
    const std::string sent = pty.Output();
    const std::size_t pop = sent.find(seq::kKeyboardProtocolPop);
    EXPECT_EQ(pop != std::string::npos, answered) << sent;
    EXPECT_EQ(sent.find(seq::kDeviceAttributesQuery) != std::string::npos, answered) << sent;
    termios raw = pty.Modes();
    ::cfmakeraw(&raw);
    ::tcsetattr(pty.slave, TCSANOW, &raw);
    pollfd left{pty.slave, POLLIN, 0};
    EXPECT_EQ(::poll(&left, 1, 0), 0) << "keys left for the shell";
  }
}

}  // namespace
}  // namespace terminal
