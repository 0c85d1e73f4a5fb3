#pragma once
// The key traps: each trap key's handler and state, the table by which a state changes,
// and the traps due to run, in the order they became due. Application thread only (the
// watcher's latches are the keyboard's).
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/key_event.hpp"

namespace console {

using Handler = void (*)();

// The key numbers of the key traps and the keys they stand for.
namespace key_number {
inline constexpr int kF1 = 1, kF10 = 10;
// The numeric keypad's own cursor keys (the separate ones of a 101-key keyboard match none).
inline constexpr int kPadUp = 11, kPadLeft = 12, kPadRight = 13, kPadDown = 14;
// Numbers an application may give keys of its own.
inline constexpr int kFirstOwn = 15, kLastOwn = 25;
inline constexpr int kF11 = 30, kF12 = 31;
inline constexpr int kMax = kF12;
}  // namespace key_number

// The trap key number of a physical key, or 0. F1-F10, F11, F12 and the keypad's own
// cursor keys (not the separate ones) match whatever Shift, Ctrl or Alt is held.
int TrapKeyNumber(const pc::KeyEvent& key);

enum class TrapState : std::uint8_t {
  kOff,             // its key is typed as any other
  kOn,              // a press makes its handler due
  kDue,             // on, and a press waits for its handler (in the due list)
  kStopped,         // its handler runs: a press meanwhile is remembered
  kStoppedPressed,  // ... and one came
};
inline constexpr std::size_t kTrapStates = 5;

enum class TrapEvent : std::uint8_t {
  kTrapOn,          // the program turns the trap on
  kPressed,         // the watcher latched a press of its key
  kHandlerStarts,   // only a due trap's handler starts
  kHandlerReturns,  // the program may have reset the traps meanwhile
};
inline constexpr std::size_t kTrapEvents = 4;

enum class TrapAction : std::uint8_t {
  kUnchanged,  // the statement changed nothing (the idle rule counts on it)
  kNone,       // the new state is all
  kTakeKey,    // the watcher takes the key from the queue from now on
  kMakeDue,    // appended to the due list
  kRun,        // out of the due list; the handler runs
  kDrop,       // a press of a trap that is off (turned off since it was latched)
};

struct TrapStep {
  TrapState next;
  TrapAction action;
};

struct TrapTransition {
  TrapState state;
  TrapEvent event;
  TrapStep step;
};

namespace trap_table {
using enum TrapState;
using enum TrapEvent;
using enum TrapAction;
// clang-format off
inline constexpr TrapTransition kTransitions[] = {
  // state          event             next state       action
  {kOff,            kTrapOn,         {kOn,             kTakeKey}},
  {kOff,            kPressed,        {kOff,            kDrop}},
  {kOff,            kHandlerReturns, {kOff,            kNone}},           // reset by the handler
  {kOn,             kTrapOn,         {kOn,             kUnchanged}},
  {kOn,             kPressed,        {kDue,            kMakeDue}},
  {kOn,             kHandlerReturns, {kOn,             kNone}},           // reset and on again
  {kDue,            kTrapOn,         {kDue,            kUnchanged}},
  {kDue,            kPressed,        {kDue,            kNone}},           // presses merge
  {kDue,            kHandlerStarts,  {kStopped,        kRun}},
  {kDue,            kHandlerReturns, {kDue,            kNone}},           // reset, on, pressed
  {kStopped,        kTrapOn,         {kOn,             kNone}},
  {kStopped,        kPressed,        {kStoppedPressed, kNone}},
  {kStopped,        kHandlerReturns, {kOn,             kNone}},
  {kStoppedPressed, kTrapOn,         {kDue,            kMakeDue}},
  {kStoppedPressed, kPressed,        {kStoppedPressed, kNone}},
  {kStoppedPressed, kHandlerReturns, {kDue,            kMakeDue}},
  // Only a due trap's handler starts; were another's started, it would run all the same.
  {kOff,            kHandlerStarts,  {kStopped,        kRun}},
  {kOn,             kHandlerStarts,  {kStopped,        kRun}},
  {kStopped,        kHandlerStarts,  {kStopped,        kRun}},
  {kStoppedPressed, kHandlerStarts,  {kStopped,        kRun}},
};
// clang-format on

constexpr std::size_t Index(TrapState state) { return static_cast<std::size_t>(state); }
constexpr std::size_t Index(TrapEvent event) { return static_cast<std::size_t>(event); }

constexpr bool EachStateMeetsEachEventOnce() {
  std::array<std::array<int, kTrapEvents>, kTrapStates> given{};
  for (const TrapTransition& t : kTransitions) ++given[Index(t.state)][Index(t.event)];
  for (const auto& row : given) {
    for (const int count : row) {
      if (count != 1) return false;
    }
  }
  return true;
}
static_assert(EachStateMeetsEachEventOnce());

// The same transitions by state and event.
inline constexpr auto kSteps = [] {
  std::array<std::array<TrapStep, kTrapEvents>, kTrapStates> steps{};
  for (const TrapTransition& t : kTransitions) steps[Index(t.state)][Index(t.event)] = t.step;
  return steps;
}();
}  // namespace trap_table

constexpr TrapStep NextTrapStep(TrapState state, TrapEvent event) {
  return trap_table::kSteps[trap_table::Index(state)][trap_table::Index(event)];
}

class KeyTrapTable {
 public:
  // ServiceFailure 5 for a number that names no trap key.
  static void CheckKeyNumber(int key_number);

  // Every trap off, without a handler, none due.
  void Reset();
  // False when the trap had that handler already (the statement changed nothing).
  bool SetHandler(int key_number, Handler handler);  // number checked
  TrapAction TrapOn(int key_number);                 // number checked
  TrapAction Press(int key_number) { return Apply(key_number, TrapEvent::kPressed); }
  // One step of the table for a checked number, the due list kept with it.
  TrapAction Apply(int key_number, TrapEvent event);

  // Handlers run one at a time: one that becomes due while another runs waits for it to
  // return, so handlers never interleave on the program-wide variables.
  bool CanRun() const { return !due_.empty() && !closed_ && running_ == 0; }
  void RunNext();
  // No handler starts any more (the program ends).
  void Close() { closed_ = true; }

  TrapState state(int key_number) const { return traps_[Slot(key_number)].state; }
  const std::deque<int>& due() const { return due_; }

 private:
  struct Trap {
    Handler handler = nullptr;
    TrapState state = TrapState::kOff;
  };
  static std::size_t Slot(int key_number) { return static_cast<std::size_t>(key_number); }

  std::array<Trap, key_number::kMax + 1> traps_{};
  std::deque<int> due_;  // exactly the traps in kDue
  int running_ = 0;
  bool closed_ = false;
};

}  // namespace console
