// The key-trap table: every state a trap reaches in the program, each event that can
// meet it there, the state it leads to and what the keyboard must do; the due list holds
// a trap exactly while it is due.
#include "console/key_trap_table.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace console {
namespace {

using enum TrapState;
using enum TrapAction;

// What the program does to trap 1; kReset resets the whole table (the program may do
// so while a handler runs).
enum class Op { kOn, kPress, kStart, kReturn, kReset };

TrapEvent EventOf(Op op) {
  switch (op) {
    case Op::kOn: return TrapEvent::kTrapOn;
    case Op::kPress: return TrapEvent::kPressed;
    case Op::kStart: return TrapEvent::kHandlerStarts;
    default: return TrapEvent::kHandlerReturns;
  }
}

constexpr int kKey = 1;

TrapAction Do(KeyTrapTable& table, Op op) {
  if (op == Op::kReset) {
    table.Reset();
    return kNone;
  }
  return table.Apply(kKey, EventOf(op));
}

void ExpectDueExactlyWhenDue(const KeyTrapTable& table) {
  const std::deque<int> expected =
      table.state(kKey) == kDue ? std::deque<int>{kKey} : std::deque<int>{};
  EXPECT_EQ(table.due(), expected);
}

struct Step {
  const char* name;
  std::vector<Op> path;  // from a table just reset
  Op op;
  TrapState next;
  TrapAction action;
};

TEST(KeyTrapTableTest, EachReachableStateAndEventLeadWhereTheRulesSay) {
  using O = Op;
  const std::vector<O> running = {O::kOn, O::kPress, O::kStart};
  const std::vector<O> running_pressed = {O::kOn, O::kPress, O::kStart, O::kPress};
  const std::vector<O> reset_in_handler = {O::kOn, O::kPress, O::kStart, O::kReset};
  const Step steps[] = {
      {"turned on, the key is taken", {}, O::kOn, kOn, kTakeKey},
      {"a press latched before a reset is dropped", {}, O::kPress, kOff, kDrop},
      {"a handler returns after the traps were reset", reset_in_handler, O::kReturn, kOff, kNone},
      {"turned on again: nothing changed", {O::kOn}, O::kOn, kOn, kUnchanged},
      {"a press makes it due", {O::kOn}, O::kPress, kDue, kMakeDue},
      {"a handler returns after its trap was reset and turned on",
       {O::kOn, O::kPress, O::kStart, O::kReset, O::kOn},
       O::kReturn,
       kOn,
       kNone},
      {"due, turned on again: nothing changed", {O::kOn, O::kPress}, O::kOn, kDue, kUnchanged},
      {"due, presses merge", {O::kOn, O::kPress}, O::kPress, kDue, kNone},
      {"due, its handler starts", {O::kOn, O::kPress}, O::kStart, kStopped, kRun},
      {"a handler returns with its trap due anew after a reset",
       {O::kOn, O::kPress, O::kStart, O::kReset, O::kOn, O::kPress},
       O::kReturn,
       kDue,
       kNone},
      {"its handler turns it on: on at once", running, O::kOn, kOn, kNone},
      {"a press during its handler is remembered", running, O::kPress, kStoppedPressed, kNone},
      {"its handler returns: on again", running, O::kReturn, kOn, kNone},
      {"its handler turns it on after a press: due at once", running_pressed, O::kOn, kDue,
       kMakeDue},
      {"more presses during its handler merge", running_pressed, O::kPress, kStoppedPressed, kNone},
      {"its handler returns after a press: due again", running_pressed, O::kReturn, kDue, kMakeDue},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    KeyTrapTable table;
    for (const Op op : step.path) {
      Do(table, op);
      ExpectDueExactlyWhenDue(table);
    }
    EXPECT_EQ(Do(table, step.op), step.action);
    EXPECT_EQ(table.state(kKey), step.next);
    ExpectDueExactlyWhenDue(table);
  }
}

}  // namespace
}  // namespace console
