#pragma once
// The signals that come from outside, taken by one thread of their own. Every signal
// whose default action ends the process without a fault (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGPWR, SIGIO, SIGSTKFLT, the
// real-time signals, and SIGUSR1/SIGUSR2 unless the console's switch takes them), the
// job-control ones (SIGTSTP, SIGCONT, SIGWINCH) are blocked in every thread from the
// start and read from a signalfd here, so whatever they ask for runs as ordinary code:
// no handler ever interrupts a thread that holds a lock. Only the fault signals keep a
// handler (terminal_signals.cpp).
//
// A terminating signal raises the closing flag, which every printer wait watches, so
// that a printer call in progress returns at once; then the program's ending runs (the
// print job finished, the terminal given back) and the program ends by the signal, with
// its usual exit status. One that comes before the ending is set waits for it. A
// terminating signal that was ignored at start stays ignored.
#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "terminal/session/closing_flag.hpp"
#include "terminal/session/wake_descriptor.hpp"

namespace terminal {

// Raises `sig` in the calling thread with the signal's default action (a stop, say), as
// if it had not been taken; returns after it (a continue). On the signal thread.
void RaiseWithDefaultAction(int sig);

// What a job-control or console switch signal does, run on the signal thread; nullptr
// for nothing. Async-signal-safe (a crash handler may clear one).
void SetSignalAction(int sig, void (*action)());

// A fault signal that another process sent (kill -SEGV, kill -TRAP): handed to the signal
// thread, which ends the program by it as by SIGTERM. False when no signal thread runs.
// Async-signal-safe (the fault signals' handler calls it).
bool HandToSignalThread(int sig);

// A descriptor that the signal thread watches for an error (the far end of a pipe gone):
// then the watch stops and `gone` runs there (it may watch another). -1 stops the watch.
// The store is async-signal-safe; only one descriptor is watched.
void WatchForError(int fd, void (*gone)());

class SignalThread {
 public:
  // What a terminating signal does before the program ends by it, on the signal thread,
  // after the closing flag is raised.
  using Ending = std::function<void(int sig)>;

  // Blocks the signals in the calling thread, so in every thread started after it:
  // construct it first, before any other thread. Throws std::system_error when a
  // descriptor or the thread cannot be had (the signals are unblocked again then).
  SignalThread();
  ~SignalThread();
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  // Terminating signals that came before are taken once it is set.
  void SetEnding(Ending ending);
  const ClosingFlag& closing() const { return closing_; }

  // The normal end: stops the thread. An ending by a signal already under way is waited
  // for (it ends the program, so this does not return then).
  void Stop();

 private:
  void Run();
  void WatchedGone(int watched);
  void TakeSignal();
  void EndBy(int sig);
  void GiveBackSignals();

  ClosingFlag closing_;
  WakeDescriptor stop_;
  WakeDescriptor watch_changed_;
  sigset_t taken_{};
  sigset_t mask_before_{};  // the calling thread's, given back when the thread ends
  // Where the taken signals are read: a signalfd, or (the portable build) the reading end
  // of the pipe their handler writes them to.
  int signal_fd_ = -1;
  std::mutex ending_mutex_;  // held while a signal ends the program
  std::condition_variable ending_set_;
  Ending ending_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace terminal
