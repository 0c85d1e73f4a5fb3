// The program on a real Linux virtual console: every cell's character and attribute
// byte, read back from the console's own screen memory, must be the cell the program
// shows in a terminal emulator for the same keys (libvterm's screen mapped back to the
// PC's codes and attributes).
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/vt.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "linux_console.hpp"
#include "numino_session.hpp"
#include "pc/frame.hpp"
#include "terminal/screen/renderer.hpp"

namespace e2e {
namespace {

// NOLINTBEGIN(bugprone-macro-parentheses): the argument names the variable it declares
#define OPEN_CONSOLE_OR_SKIP(name)               \
  auto name = LinuxConsole::Open();              \
  if (!name) {                                   \
    GTEST_SKIP() << LinuxConsole::Unavailable(); \
  }
// NOLINTEND(bugprone-macro-parentheses)

// A console taken is nobody else's until given back: not another test's in the same
// process, not another process's (another test run's), and neighbours are numbered one
// after the other.
TEST(LinuxConsolePool, GivesEachConsoleToOneHolderAtATime) {
  OPEN_CONSOLE_OR_SKIP(first);
  OPEN_CONSOLE_OR_SKIP(second);
  EXPECT_NE(first->number(), second->number());
  auto neighbours = LinuxConsole::OpenNeighbours();
  ASSERT_TRUE(neighbours) << LinuxConsole::Unavailable();
  EXPECT_EQ(neighbours->second.number(), neighbours->first.number() + 1);
  for (int held : {first->number(), second->number()}) {
    EXPECT_NE(neighbours->first.number(), held);
    EXPECT_NE(neighbours->second.number(), held);
  }
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    auto taken = LinuxConsole::Open();
    const int number = taken ? taken->number() : -1;
    [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &number, sizeof number);
    _exit(0);
  }
  ::close(pipe_fds[1]);
  int theirs = 0;
  ASSERT_EQ(::read(pipe_fds[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
  ::close(pipe_fds[0]);
  ::waitpid(other, nullptr, 0);
  ASSERT_GT(theirs, 0) << "the other process got no console";
  for (int held : {first->number(), second->number(), neighbours->first.number(),
                   neighbours->second.number()}) {
    EXPECT_NE(theirs, held);
  }
}

// Every attribute byte and every character code, drawn by the renderer straight onto
// the console, reads back as exactly that cell.
TEST(LinuxConsoleScreen, EveryAttributeAndCodeReadsBackExactly) {
  OPEN_CONSOLE_OR_SKIP(console);
  terminal::TerminalRenderer renderer(console->fd(),
                                      terminal::TerminalCapabilities{.linux_console = true});
  pc::Frame frame;
  PcScreen expected;
  for (int i = 0; i < 2 * 256; ++i) {  // attributes in order, then reversed against the codes
    int row = 1 + i / kPcCols;
    int col = 1 + i % kPcCols;
    auto code = static_cast<std::uint8_t>(i);
    auto attr = static_cast<std::uint8_t>(i < 256 ? i : 511 - i);
    frame.at(row, col) = pc::Cell{code, attr};
    // Codes 0 and 255 are blanks of the PC set, shown as spaces.
    expected.at(row, col) = PcCell{code == 0 || code == 255 ? std::uint8_t{' '} : code, attr};
  }
  renderer.Present(frame);
  EXPECT_TRUE(console->WaitForScreen(expected, false));
}

// One key (or a few) of a session, as an xterm sends it and as the console's raw
// keyboard does.
struct Key {
  std::string xterm;
  std::string scan_codes;
};
const Key kF1{std::string(key::F1), scan::Tap(scan::kF1)};
const Key kF2{std::string(key::F2), scan::Tap(scan::kF1 + 1)};
const Key kF3{std::string(key::F3), scan::Tap(scan::kF1 + 2)};
const Key kF4{std::string(key::F4), scan::Tap(scan::kF1 + 3)};
const Key kF5{std::string(key::F5), scan::Tap(scan::kF1 + 4)};
const Key kF6{std::string(key::F6), scan::Tap(scan::kF6)};
const Key kEnter{"\r", scan::Tap(scan::kEnter)};
Key Text(const std::string& text) { return {text, scan::Typed(text)}; }

// Keys, then what a whole frame shows once they have been taken.
struct Step {
  std::vector<Key> keys;
  int row;
  int col;
  std::string text;
  bool row_changes = false;  // the row shows other text than before the keys
};

// The session in libvterm, and each step's screen there.
std::vector<PcScreen> RunInEmulator(const std::vector<Step>& steps, const Env& env, bool ends) {
  Terminal t;
  StartNuminoAtNoon(t, env);
  std::vector<PcScreen> screens;
  for (const Step& step : steps) {
    const std::string before = t.Row(step.row);
    for (const Key& key : step.keys) t.Send(key.xterm);
    EXPECT_TRUE(WaitForFrame(
        t,
        [&] {
          return t.RowFrom(step.row, step.col).starts_with(step.text) &&
                 (!step.row_changes || t.Row(step.row) != before);
        },
        step.text));
    screens.push_back(PcScreenOf(t));
  }
  if (ends) {
    EXPECT_TRUE(t.WaitForExit().has_value());
    screens.back() = PcScreenOf(t);
  }
  return screens;
}

// The same session on the console: each step's screen must come to equal the emulator's.
void ExpectSameOnConsole(const std::vector<Step>& steps, const Env& env = {}, bool ends = false) {
  OPEN_CONSOLE_OR_SKIP(console);
  const std::vector<PcScreen> expected = RunInEmulator(steps, env, ends);
  ASSERT_EQ(expected.size(), steps.size());
  Env with_printer = env;
  with_printer.try_emplace("NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer");
  console->Start({kNuminoBinary}, with_printer, {.frozen_clock = kFrozenNoon});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + steps[i].text);
    for (const Key& key : steps[i].keys) console->Push(key.scan_codes);
    if (ends && i + 1 == steps.size()) {
      ASSERT_TRUE(console->WaitForExit().has_value());
    }
    ASSERT_TRUE(console->WaitForScreen(expected[i], true));
  }
  if (ends) {
    EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
    EXPECT_TRUE(SameTermios(console->TermiosAtOpen(), console->Termios()));
  }
}

const Step kTitle{{}, 20, 26, kPressAnyKey};
const Step kQuestion{{Text("x")}, kQuestionRow, 1, kPrinterQuestion};
const Step kMenu{{Text("n"), kEnter}, 13, 1, kInstruction};

TEST(LinuxConsoleScreen, Title) { ExpectSameOnConsole({kTitle}); }

// Control codes typed into the answer show as the PC's glyphs for them.
TEST(LinuxConsoleScreen, PrinterQuestionWithControlCodeGlyphs) {
  ExpectSameOnConsole({kTitle,
                       kQuestion,
                       {{Text("\x01\x0f\x11\x18\x19")},
                        kQuestionRow,
                        kAnswerCol,
                        "\u263A\u263C\u25C4\u2191\u2193"}});
}

TEST(LinuxConsoleScreen, MenuWithEachGamesResultsScrolling) {
  ExpectSameOnConsole({kTitle,
                       kQuestion,
                       kMenu,
                       {{kF1}, 17, 1, "YOUR LOTTO"},
                       {{kF2}, 20, 1, "YOUR KENO"},
                       {{kF3}, 23, 1, "YOUR DAILY 3"},
                       {{kF4}, 23, 1, "YOUR DAILY 4"},
                       {{kF5}, 23, 1, "YOUR DAILY 4", true}});
}

TEST(LinuxConsoleScreen, Farewell) {
  ExpectSameOnConsole({kTitle, kQuestion, kMenu, {{kF1}, 17, 1, "YOUR LOTTO"}, {{kF6}, 1, 1, ""}},
                      {}, true);
}

TEST(LinuxConsoleScreen, ErrorReport) {
  ExpectSameOnConsole(
      {kTitle, kQuestion, {{Text("Y"), kEnter}, 13, 1, kInstruction}, {{kF1}, 22, 1, kHitAnyKey}},
      {{"NUMINO_PRINTER", "/nonexistent/numino-vt-printer"}});
}

// ---------------------------------------------------------------- the console's own keyboard

// The pause after an error report or a break drops the keys of its first moments: a key
// is pushed again until the program has gone.
std::optional<ExitStatus> AnswerThePause(LinuxConsole& console) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    console.Push(scan::Typed("k"));
    if (auto status = console.WaitForExit(std::chrono::milliseconds(100))) return status;
  }
  return std::nullopt;
}

// The error report's and the break's ends give the console back as the farewell does.
struct EndCase {
  const char* name;
  const char* printer;
  std::string keys;     // from the title on
  std::string at_menu;  // once the menu waits, when not empty
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
class LinuxConsoleEnd : public testing::TestWithParam<EndCase> {};

TEST_P(LinuxConsoleEnd, GivesTheKeyboardBackAfterItsPause) {
  OPEN_CONSOLE_OR_SKIP(console);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", GetParam().printer}});
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(20).find(kPressAnyKey) != std::string::npos; },
      "the title"));
  console->Push(GetParam().keys);
  if (!GetParam().at_menu.empty()) {
    ASSERT_TRUE(console->WaitFor(
        [](const PcScreen& s) { return s.Text(13).starts_with(kInstruction); }, "the menu"));
    console->Push(GetParam().at_menu);
  }
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) {
        for (int row = 1; row <= kPcRows; ++row) {
          if (s.Text(row).starts_with(kHitAnyKey)) return true;
        }
        return false;
      },
      "the pause"));
  EXPECT_EQ(AnswerThePause(*console), ExitStatus::Code(0));
  EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
  EXPECT_TRUE(SameTermios(console->TermiosAtOpen(), console->Termios()));
  EXPECT_EQ(console->SwitchingMode(), VT_AUTO);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LinuxConsoleEnd,
    testing::Values(EndCase{"ErrorReport", "/nonexistent/numino-vt-printer",
                            scan::Typed("xY") + scan::Tap(scan::kEnter), scan::Tap(scan::kF1)},
                    EndCase{"Break", "/nonexistent/numino-vt-no-printer",
                            scan::Typed("xab") + std::string(scan::kCtrlBreak), ""}),
    CaseName());

// A held key repeats its make code until its break: one result for each make.
TEST(LinuxConsoleKeyboard, HeldF1GivesResultAfterResult) {
  const std::string make(1, char(scan::kF1));
  const Key first{std::string(key::F1), make};
  const Key again{std::string(key::F1), make};
  const Key last{std::string(key::F1), make + char(scan::kF1 | scan::kBreak)};
  ExpectSameOnConsole({kTitle,
                       kQuestion,
                       kMenu,
                       {{first}, 17, 1, "YOUR LOTTO"},
                       {{again}, 20, 1, "YOUR LOTTO"},
                       {{last}, 23, 1, "YOUR LOTTO"}});
}

// Shift, Ctrl and Alt alone, left and right, do not end the title's wait: the key
// after them does, and is not typed into the answer.
TEST(LinuxConsoleKeyboard, ModifiersAloneLeaveTheTitleWaiting) {
  const std::string modifiers = scan::Tap(scan::kLeftShift) + scan::Tap(0x36) +
                                scan::Tap(scan::kCtrl) + scan::Tap(scan::kAlt) + "ààà8à¸";
  ExpectSameOnConsole(
      {kTitle,
       {{Key{"n", modifiers + scan::Typed("n")}}, kQuestionRow, 1, kPrinterQuestion},
       {{Text("n")}, kQuestionRow, kAnswerCol, "n"}});
}

// Ctrl+NumLock and Pause pause; the next key goes on and is not typed.
struct PauseCase {
  const char* name;
  std::string keys;
};
void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }
class LinuxConsolePause : public testing::TestWithParam<PauseCase> {};

TEST_P(LinuxConsolePause, PausesAndTheNextKeyGoesOn) {
  ExpectSameOnConsole(
      {kTitle,
       kQuestion,
       {{Key{"n", GetParam().keys + scan::Typed("xn")}}, kQuestionRow, kAnswerCol, "n"}});
}

INSTANTIATE_TEST_SUITE_P(Keys, LinuxConsolePause,
                         testing::Values(PauseCase{"CtrlNumLock",
                                                   scan::Chord({scan::kCtrl}, scan::kNumLock)},
                                         PauseCase{"Pause", std::string(scan::kPause)}),
                         CaseName());

TEST(LinuxConsoleKeyboard, CtrlBreakAtTheQuestionBreaksOff) {
  ExpectSameOnConsole(
      {kTitle,
       kQuestion,
       {{Key{"ab" + key::Ctrl('c'), scan::Typed("ab") + std::string(scan::kCtrlBreak)}},
        15,
        1,
        kHitAnyKey}});
}

TEST(LinuxConsoleKeyboard, CtrlPrtScTurnsThePrinterEchoOn) {
  OPEN_CONSOLE_OR_SKIP(console);
  PrinterPty printer;
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", printer.Path()}},
                 {.frozen_clock = kFrozenNoon, .printer = &printer});
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(20).find(kPressAnyKey) != std::string::npos; },
      "the title"));
  console->Push(scan::Typed("xn") + scan::Tap(scan::kEnter));
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(13).starts_with(kInstruction); }, "the menu"));
  console->Push(scan::kCtrlPrtSc);
  console->Push(scan::Tap(scan::kF1));
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(17).starts_with("YOUR LOTTO"); }, "a result"));
  const std::string echoed = PrintedBlock(kLottoNoon);
  ASSERT_TRUE(printer.WaitForBytes(echoed.size()));
  EXPECT_EQ(printer.Bytes(), echoed);
}

// Every way out by a signal gives the console its keyboard and modes back: the
// terminating and crash signals (SIGABRT, which the sanitizers leave alone) through the
// handlers, SIGKILL, which leaves no chance to restore anything, through the guardian,
// which a stop before it (the kernel discards it: the program leads its own session)
// has not told that all is well. A program that leads the console's session hangs it up
// as it dies, and a console opened afresh after that has its default modes whatever was
// restored: so the program also runs as a job under a session leader that stays, and
// the modes are read while that leader holds the console.
struct SignalCase {
  const char* name;
  int signal;
  bool stop_first = false;
  bool session_stays = false;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
class LinuxConsoleSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(LinuxConsoleSignal, GivesTheKeyboardAndModesBack) {
  OPEN_CONSOLE_OR_SKIP(console);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"}},
                 {.job_control = GetParam().session_stays});
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(20).find(kPressAnyKey) != std::string::npos; },
      "the title"));
  ASSERT_EQ(console->KeyboardMode(), K_RAW);
  ASSERT_FALSE(SameTermios(console->TermiosAtOpen(), console->Termios()));
  if (GetParam().stop_first) {
    console->Signal(SIGTSTP);
    // The stop's give-back drops a key typed before it: typed again until it goes on.
    bool asked = false;
    for (int attempt = 0; attempt < 50 && !asked; ++attempt) {
      console->Push(scan::Typed("x"));
      asked = console->WaitFor(
          [](const PcScreen& s) {
            return s.Text(kQuestionRow).find(kPrinterQuestion) != std::string::npos;
          },
          "the question", std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(asked) << "no key taken after the stop";
    ASSERT_EQ(console->KeyboardMode(), K_RAW);
  }
  console->Signal(GetParam().signal);
  if (GetParam().session_stays) {
    ASSERT_TRUE(console->WaitForProgramEnd());
  } else {
    ASSERT_EQ(console->WaitForExit(), ExitStatus::Signal(GetParam().signal));
  }
  auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);  // only a hang takes this long
  while (std::chrono::steady_clock::now() < until &&
         (console->KeyboardMode() != console->KeyboardModeAtOpen() ||
          !SameTermios(console->TermiosAtOpen(), console->Termios()))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
  EXPECT_TRUE(SameTermios(console->TermiosAtOpen(), console->Termios()));
  EXPECT_EQ(console->SwitchingMode(), VT_AUTO);
  if (GetParam().session_stays) {
    EXPECT_EQ(console->WaitForExit(), ExitStatus::Signal(GetParam().signal));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LinuxConsoleSignal,
    testing::Values(SignalCase{"SigkillAfterAStop", SIGKILL, true},
                    SignalCase{"SigkillWhileTheSessionStays", SIGKILL, false, true},
                    SignalCase{"SigtermWhileTheSessionStays", SIGTERM, false, true},
                    SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sigabrt", SIGABRT}),
    CaseName());

// Caps Lock shifts the letters typed until it is pressed again. (Its lamp cannot be
// read back from a console in the background: KDGETLED tells the lamps of the one shown.)
TEST(LinuxConsoleKeyboard, CapsLockShiftsLettersUntilPressedAgain) {
  OPEN_CONSOLE_OR_SKIP(console);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"}});
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(20).find(kPressAnyKey) != std::string::npos; },
      "the title"));
  const std::string caps = scan::Tap(scan::kCapsLock);
  console->Push(scan::Typed("x") + caps + scan::Typed("n") + caps + scan::Typed("y"));
  EXPECT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(kQuestionRow).substr(kAnswerCol - 1, 3) == "Ny "; },
      "the answer Ny"));
}

// Coming back to the console (the switch protocol's acquire signal) draws every cell
// anew, whatever the console showed meanwhile.
TEST(LinuxConsoleKeyboard, ComingBackRepaintsTheScreen) {
  OPEN_CONSOLE_OR_SKIP(console);
  const std::vector<PcScreen> title = RunInEmulator({kTitle}, {}, false);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"}},
                 {.frozen_clock = kFrozenNoon});
  ASSERT_TRUE(console->WaitForScreen(title.back(), true));
  EXPECT_EQ(console->SwitchingMode(), VT_PROCESS);
  console->Write("\033[0m\033[2J\033[5;5Hsomething else was here");
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(5).find("something else") != std::string::npos; },
      "the scribble"));
  console->Signal(SIGUSR2);
  EXPECT_TRUE(console->WaitForScreen(title.back(), true));
}

// In the console's own key bytes: past the title and the question (no printer) to F1's
// result.
testing::AssertionResult DrawALottoWithConsoleBytes(LinuxConsole& console) {
  console.Push("xn\r");
  if (auto menu = console.WaitFor(
          [](const PcScreen& s) { return s.Text(13).starts_with(kInstruction); }, "the menu");
      !menu) {
    return menu;
  }
  console.Push("\033[[A");  // F1 as the console sends it
  return console.WaitFor([](const PcScreen& s) { return s.Text(17).starts_with("YOUR LOTTO"); },
                         "a result");
}

// The console's own key bytes, for whoever asks for them.
TEST(LinuxConsoleKeyboard, TerminalKeyboardKeepsTheConsolesKeyBytes) {
  OPEN_CONSOLE_OR_SKIP(console);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"},
                                   {"NUMINO_KEYBOARD", "terminal"}});
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(20).find(kPressAnyKey) != std::string::npos; },
      "the title"));
  EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
  ASSERT_TRUE(DrawALottoWithConsoleBytes(*console));
}

// ---------------------------------------------------------------- on the machine's screen

// Whether the console's keymap binds Alt with the key to the previous or next
// console, as the tests below press them.
bool KeymapBindsConsoleStep(int fd, int keycode, int special) {
  kbentry entry{1 << KG_ALT, static_cast<unsigned char>(keycode), 0};
  if (::ioctl(fd, KDGKBENT, &entry) != 0) return false;
  return (entry.kb_value & 0x0FFF) == ((KT_SPEC << 8) | special);
}

// The lamps a moment after a change: they are set shortly after the key or switch.
int LightsOnceSet(const LinuxConsole& console, int expected) {
  auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (console.Lights() != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return console.Lights();
}

struct SwitchCase {
  const char* name;
  bool from_upper;  // the program on the upper of two neighbours, switching to the lower
  std::string_view keys;
  int keycode;  // the arrow's, for the keymap
  int special;  // what the keymap must bind it to
};

// On the shown console the program switches to the console its keymap binds (Alt+Right
// and Alt+Left by default: the next and the previous), lets go of the screen (so the
// switch completes), draws every cell anew when it is shown again, and goes on taking
// keys. The lock keys light their lamps, with their effect on letters; at the end the
// console's own keyboard has the locks as left. Everything that changes the shown
// console is here, in one test, so that no two switches can interleave.
TEST(LinuxConsoleShown, SwitchesAwayAndBackAndShowsTheLocks) {
  auto shown = ShownConsole::Take();
  if (!shown) GTEST_SKIP() << ShownConsole::Unavailable();
  auto neighbours = LinuxConsole::OpenNeighbours();
  if (!neighbours) GTEST_SKIP() << LinuxConsole::Unavailable();
  LinuxConsole* const both[] = {&neighbours->first, &neighbours->second};  // lower, upper
  const std::vector<PcScreen> title = RunInEmulator({kTitle}, {}, false);
  for (const SwitchCase& c : {SwitchCase{"Alt+Right", false, scan::kAltRight, 0x6A, 0x11},
                              SwitchCase{"Alt+Left", true, scan::kAltLeft, 0x69, 0x10}}) {
    SCOPED_TRACE(c.name);
    LinuxConsole* console = both[static_cast<int>(c.from_upper)];
    LinuxConsole* target = both[static_cast<int>(!c.from_upper)];
    console->Reset();
    target->Reset();
    if (!KeymapBindsConsoleStep(console->fd(), c.keycode, c.special)) {
      GTEST_SKIP() << "the console keymap does not bind " << c.name << " to a console step";
    }
    if (!shown->Activate(console->number()))
      GTEST_SKIP() << "VT_ACTIVATE " << console->number() << ": " << std::strerror(errno);
    ASSERT_TRUE(shown->WaitUntilActive(console->number()));
    console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"}},
                   {.frozen_clock = kFrozenNoon});
    ASSERT_TRUE(console->WaitForScreen(title.back(), true));
    ASSERT_EQ(console->SwitchingMode(), VT_PROCESS);

    {
      SCOPED_TRACE("the lock keys' lamps");
      EXPECT_EQ(console->Lights(), 0);
      console->Push(scan::Typed("x"));
      ASSERT_TRUE(console->WaitFor(
          [](const PcScreen& s) { return s.Text(kQuestionRow).starts_with(kPrinterQuestion); },
          "the question"));
      struct LockStep {
        std::uint8_t key;
        int lights;  // after it
      };
      for (const LockStep& step :
           {LockStep{scan::kCapsLock, LED_CAP}, LockStep{scan::kNumLock, LED_CAP | LED_NUM},
            LockStep{scan::kScrollLock, LED_CAP | LED_NUM | LED_SCR},
            LockStep{scan::kCapsLock, LED_NUM | LED_SCR}}) {
        console->Push(scan::Tap(step.key));
        EXPECT_EQ(LightsOnceSet(*console, step.lights), step.lights)
            << "after scan code " << int(step.key);
        if (step.key == scan::kCapsLock && (step.lights & LED_CAP) != 0) {
          console->Push(scan::Typed("n"));
          EXPECT_TRUE(console->WaitFor(
              [](const PcScreen& s) {
                return s.Text(kQuestionRow).substr(kAnswerCol - 1, 2) == "N ";
              },
              "a capital N"));
        }
      }
      console->Push(scan::Tap(scan::kEnter));
      ASSERT_TRUE(console->WaitFor(
          [](const PcScreen& s) { return s.Text(13).starts_with(kInstruction); }, "the menu"));
      console->Push(scan::Tap(scan::kF1));
      ASSERT_TRUE(console->WaitFor(
          [](const PcScreen& s) { return s.Text(17).starts_with("YOUR LOTTO"); }, "a result"));
    }

    const PcScreen before = console->Read();
    {
      SCOPED_TRACE("away");
      console->Push(c.keys);
      // With the switch protocol taken the kernel shows the target only once the program lets go.
      ASSERT_TRUE(shown->WaitUntilActive(target->number()));
      EXPECT_EQ(console->SwitchingMode(), VT_PROCESS);
      // The lamps are the machine's, not the console's: whoever is shown sets them.
      ASSERT_EQ(::ioctl(target->fd(), KDSETLED, LED_CAP), 0) << std::strerror(errno);
      console->Write("\033[0m\033[2J\033[5;5Hsomething else was here");
      ASSERT_TRUE(console->WaitFor(
          [](const PcScreen& s) { return s.Text(5).find("something else") != std::string::npos; },
          "the scribble"));
    }
    {
      SCOPED_TRACE("back");
      ASSERT_TRUE(shown->Activate(console->number())) << std::strerror(errno);
      ASSERT_TRUE(shown->WaitUntilActive(console->number()));
      EXPECT_TRUE(console->WaitForScreen(before, true));
      EXPECT_EQ(LightsOnceSet(*console, LED_NUM | LED_SCR), LED_NUM | LED_SCR);
      console->Push(scan::Tap(scan::kF1));
      EXPECT_TRUE(
          console->WaitFor([](const PcScreen& s) { return s.Text(20).starts_with("YOUR LOTTO"); },
                           "a result after coming back"));
    }
    {
      SCOPED_TRACE("a stop");
      console->Signal(SIGTSTP);
      // The stop's give-back drops a key typed before it: pushed again until one is taken.
      bool taken = false;
      for (int attempt = 0; attempt < 50 && !taken; ++attempt) {
        console->Push(scan::Tap(scan::kF1));
        taken =
            console->WaitFor([](const PcScreen& s) { return s.Text(23).starts_with("YOUR LOTTO"); },
                             "a result after the stop", std::chrono::milliseconds(200));
      }
      ASSERT_TRUE(taken) << "no key taken after the stop";
      EXPECT_EQ(LightsOnceSet(*console, LED_NUM | LED_SCR), LED_NUM | LED_SCR);
    }
    {
      SCOPED_TRACE("the end");
      console->Push(scan::Tap(scan::kF6));
      ASSERT_EQ(console->WaitForExit(), ExitStatus::Code(0));
      EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
      EXPECT_EQ(console->SwitchingMode(), VT_AUTO);
      EXPECT_EQ(console->Locks(), LED_NUM | LED_SCR);
      EXPECT_EQ(console->Lights(), LED_NUM | LED_SCR);  // the lamps follow the locks again
    }
  }
}

// ---------------------------------------------------------------- two programs, one guardian

bool AtTitleOnConsole(const PcScreen& s) {
  return s.Text(20).find(kPressAnyKey) != std::string::npos;
}

// The children of `parent` now (the guardian is the program's only one).
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream fields(line.substr(after_name + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent && state != 'Z') children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

// A second program on the console while the first holds its keyboard raw (both started
// from one shell, as `numino & numino`): it leaves the keyboard alone (reading the
// console as a terminal), so when the first ends and then the second, the console ends
// with the keyboard and switching it had before either.
TEST(LinuxConsoleTwoPrograms, TheSecondLeavesTheFirstsKeyboardAlone) {
  OPEN_CONSOLE_OR_SKIP(console);
  // Each with the console as its input (a shell gives a background job /dev/null).
  const std::string tty = "/dev/tty" + std::to_string(console->number());
  console->Start(
      {"/bin/sh", "-c", "\"$0\" <\"$1\" & sleep 1; \"$0\" <\"$1\" & wait", kNuminoBinary, tty},
      {{"NUMINO_PRINTER", "/nonexistent/numino-vt"}});
  std::vector<pid_t> programs;
  for (int tries = 0; tries < 300 && programs.size() != 2; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    programs.clear();
    for (const pid_t child : ChildrenOf(console->Pid())) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name == "numino") programs.push_back(child);
    }
  }
  ASSERT_EQ(programs.size(), 2U);
  ASSERT_EQ(console->KeyboardMode(), K_RAW);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(500));          // the second's start, keyboard and all
  std::sort(programs.begin(), programs.end());  // the first started first
  for (const pid_t program : programs) {
    ::kill(program, SIGTERM);
    for (int tries = 0; tries < 500; ++tries) {
      const std::vector<pid_t> left = ChildrenOf(console->Pid());
      if (std::find(left.begin(), left.end(), program) == left.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(console->WaitForExit());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a guardian's restore, if any
  EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
  EXPECT_EQ(console->SwitchingMode(), VT_AUTO);
}

// A console whose keyboard or switching another program holds is left to it, whoever
// that is: the program reads the console's own key bytes instead (as with
// NUMINO_KEYBOARD=terminal), and leaves the modes as the holder set them.
struct HeldCase {
  const char* name;
  int keyboard;   // KDSKBMODE, as the holder set it
  int switching;  // VT_SETMODE's mode, as the holder set it
};
void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }
class LinuxConsoleHeld : public testing::TestWithParam<HeldCase> {};

TEST_P(LinuxConsoleHeld, LeavesTheConsoleToItsHolderAndReadsItsKeyBytes) {
  const HeldCase& c = GetParam();
  OPEN_CONSOLE_OR_SKIP(console);
  // The test holds it. Its switch signals are ones the test's process ignores; no switch
  // to or from this console comes anyway.
  ASSERT_EQ(::ioctl(console->fd(), KDSKBMODE, c.keyboard), 0) << std::strerror(errno);
  vt_mode held{};
  held.mode = static_cast<char>(c.switching);
  held.relsig = SIGWINCH;
  held.acqsig = SIGWINCH;
  ASSERT_EQ(::ioctl(console->fd(), VT_SETMODE, &held), 0) << std::strerror(errno);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"}});
  ASSERT_TRUE(console->WaitFor(AtTitleOnConsole, "the title"));
  EXPECT_EQ(console->KeyboardMode(), c.keyboard);
  EXPECT_EQ(console->SwitchingMode(), c.switching);
  ASSERT_TRUE(DrawALottoWithConsoleBytes(*console));
  console->Push("\033[17~");  // F6
  ASSERT_EQ(console->WaitForExit(), ExitStatus::Code(0));
  EXPECT_EQ(console->KeyboardMode(), c.keyboard);
  EXPECT_EQ(console->SwitchingMode(), c.switching);
}

INSTANTIATE_TEST_SUITE_P(Holders, LinuxConsoleHeld,
                         testing::Values(HeldCase{"RawKeyboard", K_RAW, VT_AUTO},
                                         HeldCase{"MediumRawKeyboard", K_MEDIUMRAW, VT_AUTO},
                                         HeldCase{"KeyboardOff", K_OFF, VT_AUTO},
                                         HeldCase{"SwitchingByAProcess", K_UNICODE, VT_PROCESS}),
                         CaseName());

// The guardian killed first: the program starts a new one, which gives the keyboard and
// modes back when the program is then killed in its turn.
TEST(LinuxConsoleGuardian, ADeadGuardianIsReplaced) {
  OPEN_CONSOLE_OR_SKIP(console);
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt"}});
  ASSERT_TRUE(console->WaitFor(AtTitleOnConsole, "the title"));
  ASSERT_EQ(console->KeyboardMode(), K_RAW);
  const std::vector<pid_t> first = ChildrenOf(console->Pid());
  ASSERT_EQ(first.size(), 1U) << "one guardian";
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);
  std::vector<pid_t> now;
  for (int tries = 0; tries < 200; ++tries) {
    now = ChildrenOf(console->Pid());
    if (now.size() == 1 && now[0] != first[0]) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(now.size() == 1 && now[0] != first[0]) << "no new guardian";
  ASSERT_EQ(console->KeyboardMode(), K_RAW);
  // The dead one was waited for: no zombie left of it.
  bool reaped = false;
  for (int tries = 0; tries < 200 && !reaped; ++tries) {
    reaped = !std::ifstream("/proc/" + std::to_string(first[0]) + "/stat").is_open();
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(reaped) << "the dead guardian " << first[0] << " is still a zombie";

  console->Signal(SIGKILL);
  ASSERT_EQ(console->WaitForExit(), ExitStatus::Signal(SIGKILL));
  auto until =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);  // only a hang takes this long
  while (std::chrono::steady_clock::now() < until &&
         console->KeyboardMode() != console->KeyboardModeAtOpen()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen());
  EXPECT_TRUE(SameTermios(console->TermiosAtOpen(), console->Termios()));
  EXPECT_EQ(console->SwitchingMode(), VT_AUTO);
}

// What /proc/<pid>/fd/* point to, by descriptor.
std::vector<std::string> OpenFilesOf(pid_t pid) {
  std::vector<std::string> files;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(dir.c_str());
  if (fds == nullptr) return files;
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    std::array<char, 256> target{};
    const ssize_t n = ::readlink((dir + "/" + entry->d_name).c_str(), target.data(), target.size());
    if (n > 0) files.emplace_back(target.data(), static_cast<std::size_t>(n));
  }
  ::closedir(fds);
  return files;
}

bool Holds(pid_t pid, const std::string& file) {
  const std::vector<std::string> files = OpenFilesOf(pid);
  return std::find(files.begin(), files.end(), file) != files.end();
}

// Whether any process but this one has `file` open.
bool AnyOtherHolds(const std::string& file) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool held = false;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid > 0 && pid != ::getpid() && Holds(pid, file)) held = true;
  }
  ::closedir(proc);
  return held;
}

// The threads of `pid` sleeping in the kernel's nanosleep now.
std::vector<pid_t> ThreadsAsleep(pid_t pid) {
  std::vector<pid_t> asleep;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = ::opendir(dir.c_str());
  if (tasks == nullptr) return asleep;
  while (const dirent* entry = ::readdir(tasks)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid <= 0) continue;
    std::ifstream syscall(dir + "/" + entry->d_name + "/syscall");
    long number = -1;
    if (syscall >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep))
      asleep.push_back(tid);
  }
  ::closedir(tasks);
  return asleep;
}

// A process or thread held by this one as its tracer: a dead one stays unreaped for its
// parent, a live one stopped, until let go.
class Traced {
 public:
  explicit Traced(pid_t tid)
      : tid_(::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0 ? tid : -1) {}
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;
  ~Traced() { LetGo(); }
  bool held() const { return tid_ > 0; }

  // A live one, stopped where it is.
  bool Stop() {
    stopped_ = ::ptrace(PTRACE_INTERRUPT, tid_, nullptr, nullptr) == 0 && WaitForStop();
    return stopped_;
  }
  // A stopped one goes on; a dead one is handed to its parent to reap.
  void LetGo() {
    if (tid_ <= 0) return;
    if (stopped_) {
      ::ptrace(PTRACE_DETACH, tid_, nullptr, nullptr);
    } else {
      int status = 0;
      ::waitpid(tid_, &status, __WALL | WNOHANG);
    }
    tid_ = -1;
  }

 private:
  bool WaitForStop() const {
    int status = 0;
    pid_t got = -1;
    do {
      got = ::waitpid(tid_, &status, __WALL);
    } while (got < 0 && errno == EINTR);
    return got == tid_ && WIFSTOPPED(status);
  }

  pid_t tid_ = -1;
  bool stopped_ = false;
};

// The guardian dies just as the program ends: its replacement, caught after it let the
// dead one's pipe go and before it starts the new one, is held while the end begins. The
// new guardian must get the end's all-clear all the same, and so leave the console as
// the shell then sets it when the program is gone. Held either until the end has given
// the terminal back without it (the end may not wait for ever), or let go as soon as the
// end has begun.
struct RaceCase {
  const char* name;
  bool hold_past_the_end;
};
void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.name; }
class LinuxConsoleGuardianRace : public testing::TestWithParam<RaceCase> {};

TEST_P(LinuxConsoleGuardianRace, TheGuardianReplacedDuringTheEndGetsTheAllClear) {
  const RaceCase& c = GetParam();
  OPEN_CONSOLE_OR_SKIP(console);
  const std::string tty = "/dev/tty" + std::to_string(console->number());
  console->Start({kNuminoBinary}, {{"NUMINO_PRINTER", "/nonexistent/numino-vt-no-printer"}});
  ASSERT_TRUE(console->WaitFor(AtTitleOnConsole, "the title"));
  console->Push(scan::Typed("xn") + scan::Tap(scan::kEnter));
  ASSERT_TRUE(console->WaitFor(
      [](const PcScreen& s) { return s.Text(13).starts_with(kInstruction); }, "the menu"));
  ASSERT_EQ(console->KeyboardMode(), K_RAW);
  const std::vector<pid_t> first = ChildrenOf(console->Pid());
  ASSERT_EQ(first.size(), 1U) << "one guardian";
  std::string pipe;
  for (const std::string& file : OpenFilesOf(first[0])) {
    if (file.starts_with("pipe:")) pipe = file;
  }
  ASSERT_FALSE(pipe.empty()) << "the guardian's pipe";

  // Threads that sleep anyway (a sanitizer's, say) are not the replacement.
  std::vector<pid_t> sleepers;
  for (int sample = 0; sample < 50; ++sample) {
    for (const pid_t tid : ThreadsAsleep(console->Pid())) sleepers.push_back(tid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Dead but unreaped, it keeps its replacement waiting for its exit.
  Traced dead(first[0]);
  ASSERT_TRUE(dead.held()) << "PTRACE_SEIZE: " << std::strerror(errno);
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);
  std::vector<pid_t> asleep;
  for (int tries = 0; tries < 500 && (Holds(console->Pid(), pipe) || asleep.size() != 1); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    asleep = ThreadsAsleep(console->Pid());
    std::erase_if(asleep, [&](pid_t tid) {
      return std::find(sleepers.begin(), sleepers.end(), tid) != sleepers.end();
    });
  }
  ASSERT_FALSE(Holds(console->Pid(), pipe)) << "the dead guardian's pipe is still open";
  ASSERT_EQ(asleep.size(), 1U) << "one thread waiting for the dead guardian";
  Traced replacing(asleep[0]);
  ASSERT_TRUE(replacing.held() && replacing.Stop()) << "the replacement not held";
  ASSERT_TRUE(ChildrenOf(console->Pid()).empty()) << "a new guardian started before the hold";

  console->Push(scan::Tap(scan::kF6));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until &&
         console->KeyboardMode() != console->KeyboardModeAtOpen()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(console->KeyboardMode(), console->KeyboardModeAtOpen()) << "the end never began";
  // The end no longer sets the keyboard mode; the shell's, from here on.
  const int shells = console->KeyboardModeAtOpen() == K_XLATE ? K_UNICODE : K_XLATE;
  ASSERT_EQ(::ioctl(console->fd(), KDSKBMODE, shells), 0) << std::strerror(errno);
  if (c.hold_past_the_end) {
    while (std::chrono::steady_clock::now() < until &&
           !SameTermios(console->TermiosAtOpen(), console->Termios())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(SameTermios(console->TermiosAtOpen(), console->Termios()))
        << "the end waits for the held replacement without end";
  }
  dead.LetGo();
  replacing.LetGo();
  ASSERT_EQ(console->WaitForExit(), ExitStatus::Code(0));
  for (int tries = 0; tries < 1000 && AnyOtherHolds(tty); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(AnyOtherHolds(tty)) << "a guardian outlives the program";
  EXPECT_EQ(console->KeyboardMode(), shells) << "a guardian set the keyboard mode after the end";
}

INSTANTIATE_TEST_SUITE_P(Holds, LinuxConsoleGuardianRace,
                         testing::Values(RaceCase{"UntilTheEndGivesUpWaiting", true},
                                         RaceCase{"UntilTheEndBegins", false}),
                         CaseName());

}  // namespace
}  // namespace e2e
