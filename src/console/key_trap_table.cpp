/*
 * Maps keys to trap numbers and steps each trap through the transition table. Apply makes the
 * state changes of presses, statements and handler runs, and keeps due_ in step with them.
 */
#include "console/key_trap_table.hpp"

#include "console/error_codes.hpp"

namespace console {

using pc::MakeCode;

int TrapKeyNumber(const pc::KeyEvent& key) {
  if (key.scan >= MakeCode::kF1 && key.scan <= MakeCode::kF10) {
    // The make codes of F1 to F10 are consecutive: F3 gives 1 + 2 = 3.
    return key_number::kF1 + (key.scan - MakeCode::kF1);
  }
  if (key.scan == MakeCode::kF11) return key_number::kF11;
  if (key.scan == MakeCode::kF12) return key_number::kF12;
  // The separate cursor keys share the keypad's scan codes and differ only in this flag.
  if (key.extended) return 0;
  switch (key.scan) {
    case MakeCode::kUp: return key_number::kPadUp;
    case MakeCode::kLeft: return key_number::kPadLeft;
    case MakeCode::kRight: return key_number::kPadRight;
    case MakeCode::kDown: return key_number::kPadDown;
    default: return 0;
  }
}

void KeyTrapTable::CheckKeyNumber(int number) {
  const bool valid = (number >= key_number::kF1 && number <= key_number::kLastOwn) ||
                     number == key_number::kF11 || number == key_number::kF12;
  // The gap from 26 to 29 is refused too, which keeps Slot within traps_.
  if (!valid) throw ServiceFailure{ErrorCode::kIllegalFunctionCall};
}

void KeyTrapTable::Reset() {
  traps_.fill(Trap{});
  due_.clear();
}

bool KeyTrapTable::SetHandler(int key_number, Handler handler) {
  CheckKeyNumber(key_number);
  Handler& current = traps_[Slot(key_number)].handler;
  if (current == handler) return false;
  current = handler;
  return true;
}

TrapAction KeyTrapTable::TrapOn(int key_number) {
  CheckKeyNumber(key_number);
  return Apply(key_number, TrapEvent::kTrapOn);
}

TrapAction KeyTrapTable::Apply(int key_number, TrapEvent event) {
  Trap& trap = traps_[Slot(key_number)];
  const TrapStep step = NextTrapStep(trap.state, event);
  trap.state = step.next;
  if (step.action == TrapAction::kMakeDue) due_.push_back(key_number);
  if (step.action == TrapAction::kRun) std::erase(due_, key_number);
  return step.action;
}

// Needs a due trap, as CanRun checks; front() of an empty list is undefined.
void KeyTrapTable::RunNext() {
  const int number = due_.front();
  // Takes the number off due_ before the handler runs, so a press meanwhile is remembered as
  // kStoppedPressed.
  Apply(number, TrapEvent::kHandlerStarts);
  ++running_;
  if (const Handler handler = traps_[Slot(number)].handler) handler();
  --running_;
  // That press makes the trap due again here, at the back of the list.
  Apply(number, TrapEvent::kHandlerReturns);
}

}  // namespace console
