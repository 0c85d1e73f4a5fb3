// What the terminal session does at a signal: a stop gives the terminal back and takes
// it again; a crash gives it back and is handed on.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <mutex>

#include "terminal/session/signal_thread.hpp"
#include "terminal/session/terminal_state.hpp"

namespace terminal::session {
namespace {

// The fault signals, and the two that a fault can raise too (a trap, a refused system
// call): their handler runs whether they come from a fault or from outside.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Dispositions found at start, by signal number, given back by Restore.
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};
struct sigaction& Previous(int sig) { return g_previous[static_cast<std::size_t>(sig)]; }
bool& Installed(int sig) { return g_installed[static_cast<std::size_t>(sig)]; }

// A crash on an overflowed stack still gets its handler run.
alignas(16) char g_alt_stack[64 * 1024];

void SetDisposition(int sig, const struct sigaction& action) { ::sigaction(sig, &action, nullptr); }

// A crash gives the terminal back and is handed on to whatever handled it before (a
// sanitizer's report, or the default core dump); returning re-runs the faulting
// instruction. The same signal sent by another process is no crash: the program ends
// by it as by SIGTERM, its print job finished.
void OnCrashSignal(int sig, siginfo_t* info, void*) {
  const bool from_outside = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
  if (from_outside && HandToSignalThread(sig)) return;
  GiveBack(Occasion::kSignal);
  SetDisposition(sig, Previous(sig));
  static_cast<void>(::raise(sig));
}

// SIGTSTP, on the signal thread: the terminal given back, the stop itself (by the
// signal's default action), and the terminal taken again on the way out, whether
// continued or not stopped at all (the kernel discards a stop in an orphaned process
// group). The writer is held throughout: no frame goes out while the terminal is away.
void StopHere() {
  std::unique_lock writer(g_state.writer, std::defer_lock);
  [[maybe_unused]] const bool ours = LockWithin(writer, kWriterPatience);
  GiveBack(Occasion::kStop);
  g_state.given_back.store(true);
  RaiseWithDefaultAction(SIGTSTP);  // the stop, if any, happens here
  TakeTerminalAgain();
}

void InstallCrashHandler(int sig) {
  ::sigaction(sig, nullptr, &Previous(sig));
  struct sigaction action = {};
  action.sa_sigaction = OnCrashSignal;
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
  // No crash handler runs inside another.
  sigemptyset(&action.sa_mask);
  for (int s : kCrashSignals) sigaddset(&action.sa_mask, s);
  ::sigaction(sig, &action, nullptr);
  Installed(sig) = true;
}

}  // namespace

// The signals from outside are the signal thread's (signal_thread.hpp): these are what
// it does for the terminal. Crash signals get a handler when there is a terminal.
void InstallSignalActions(bool terminal) {
  SetSignalAction(SIGWINCH, Wake);
  SetSignalAction(SIGTSTP, StopHere);
  SetSignalAction(SIGCONT, TakeTerminalAgain);
  if (!terminal) return;
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&stack, nullptr);
  for (int sig : kCrashSignals) InstallCrashHandler(sig);
}

void GiveBackCrashHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!Installed(sig)) continue;
    SetDisposition(sig, Previous(sig));
    Installed(sig) = false;
  }
}

}  // namespace terminal::session
