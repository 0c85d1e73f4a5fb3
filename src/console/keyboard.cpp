#include "console/keyboard.hpp"

#include "console/error_codes.hpp"

namespace console {

namespace {

using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;

// Key numbers are checked before they index the per-key arrays.
std::size_t Slot(int key_number) { return static_cast<std::size_t>(key_number); }

bool IsPress(const KeyEvent& key) { return key.action != KeyAction::kRelease; }

bool IsPrintScreen(const KeyEvent& key) { return key.scan == MakeCode::kPrtSc && key.extended; }

// The Pause key sends what Ctrl+NumLock sends; with Ctrl it is the break key instead.
bool IsCtrlNumLock(const KeyEvent& key) {
  return (key.scan == MakeCode::kNumLock && key.mods.ctrl) ||
         (key.scan == MakeCode::kPause && !key.mods.ctrl);
}

// Keys that neither end a pause nor reach the system while it lasts.
bool IgnoredDuringPause(const KeyEvent& key) {
  return key.scan == MakeCode::kAlt || key.scan == MakeCode::kIns ||
         key.scan == MakeCode::kCapsLock || key.scan == MakeCode::kNumLock ||
         key.scan == MakeCode::kScrollLock;
}

bool PassedOnDuringPause(const KeyEvent& key) {
  return key.scan == MakeCode::kLeftShift || key.scan == MakeCode::kRightShift ||
         key.scan == MakeCode::kCtrl;
}

}  // namespace

Keyboard::Keyboard(pc::KeySource& source, pc::Wait& wait, bool input_is_terminal)
    : source_(source), wait_(wait), input_is_terminal_(input_is_terminal), stream_keys_(source) {}

// ---------------------------------------------------------------- watcher side

void Keyboard::OnKey(const KeyEvent& received) {
  KeyEvent key = received;
  // Ctrl+PrtSc asks for the printer echo and goes on to the queue as it is, so it does
  // not end a pause; nor does the release of Print Screen, which a pause would otherwise
  // take for a key press.
  if (IsPrintScreen(key)) {
    if (!IsPress(key)) return;
    if (key.mods.ctrl) {
      echo_request_.store(true, std::memory_order_relaxed);
      news_.store(true, std::memory_order_release);
      if (auto code = BiosCode(key)) Push(*code);
      Notify();
      return;
    }
  }
  const bool paused = paused_.load(std::memory_order_acquire);
  if (paused && key.action == KeyAction::kRelease) key.action = KeyAction::kPress;
  if (!IsPress(key)) return;  // the queue takes presses only
  if (TakeForTrap(key)) return;
  if (HandlePauseKey(key)) return;
  if (auto code = BiosCode(key)) Push(*code);
}

bool Keyboard::TakeForTrap(const KeyEvent& key) {
  const int number = TrapKeyNumber(key);
  if (number == 0 || !taken_[Slot(number)].load(std::memory_order_acquire)) return false;
  latch_[Slot(number)].store(true, std::memory_order_relaxed);
  news_.store(true, std::memory_order_release);
  Notify();
  return true;
}

// Ctrl+NumLock starts a pause; while one lasts, most keys end it and are swallowed.
bool Keyboard::HandlePauseKey(const KeyEvent& key) {
  const bool paused = paused_.load(std::memory_order_acquire);
  if (IsCtrlNumLock(key)) {
    if (!key.mods.alt && !paused) {
      paused_.store(true, std::memory_order_release);
      news_.store(true, std::memory_order_release);
      Notify();
    }
    return true;
  }
  if (!paused) return false;
  if (PassedOnDuringPause(key)) return false;
  if (!IgnoredDuringPause(key)) {
    paused_.store(false, std::memory_order_release);
    news_.store(true, std::memory_order_release);
    Notify();
  }
  return true;
}

void Keyboard::Push(KeyCode code) {
  if (type_ahead_.Push(code)) Notify();
}

void Keyboard::OnInputEnd() {
  input_ended_.store(true, std::memory_order_release);
  paused_.store(false, std::memory_order_release);  // nothing could end it any more
  news_.store(true, std::memory_order_release);
  Notify();
}

void Keyboard::Wake() { Notify(); }

void Keyboard::Notify() { wait_.Bump(); }

// ---------------------------------------------------------------- application side

void Keyboard::ResetKeyTraps() {
  traps_.Reset();
  for (int n = 0; n <= key_number::kMax; ++n) {
    taken_[Slot(n)].store(false, std::memory_order_release);
    latch_[Slot(n)].store(false, std::memory_order_relaxed);
  }
  echo_request_.store(false, std::memory_order_relaxed);
  paused_.store(false, std::memory_order_relaxed);
  if (input_is_terminal_ && !watcher_started_) {
    watcher_started_ = true;
    source_.StartWatcher(*this);
  }
}

void Keyboard::SetKeyHandler(int key_number, Handler handler) {
  if (!traps_.SetHandler(key_number, handler)) idle_.MarkUnchanged(wait_.Load());
}

void Keyboard::KeyTrapOn(int key_number) {
  const TrapAction action = traps_.TrapOn(key_number);
  if (action == TrapAction::kUnchanged) {
    idle_.MarkUnchanged(wait_.Load());
    return;
  }
  if (action == TrapAction::kTakeKey)
    taken_[Slot(key_number)].store(true, std::memory_order_release);
  // A redirected input is decoded as keys once the program arms its traps, so that
  // the bytes after the printer answer can press function keys.
  if (!input_is_terminal_) stream_decoding_ = true;
}

void Keyboard::CheckKeyTraps(StatementSite site) {
  idle_.Arrive(site);
  if (news_.load(std::memory_order_acquire)) CollectNews();
  if (traps_.CanRun()) {
    RunDueFrom(site);
    return;
  }
  const auto seen = idle_.CameRoundAt(site);
  if (!seen) return;
  if (input_ended_.load(std::memory_order_acquire)) throw EndOfInput{};
  WaitForWake(*seen);
  idle_.StartAfresh(site);
  if (news_.load(std::memory_order_acquire)) CollectNews();
  if (traps_.CanRun()) RunDueFrom(site);
}

// The handler's statements ran in between: the statement at `site` runs next.
void Keyboard::RunDueFrom(const StatementSite& site) {
  traps_.RunNext();
  idle_.StartAfresh(site);
}

void Keyboard::CollectNews() {
  while (news_.exchange(false, std::memory_order_acq_rel)) {
    CollectOnce();
    // The program does nothing else while a pause lasts.
    for (;;) {
      const std::uint32_t seen = wait_.Load();
      if (!paused_.load(std::memory_order_acquire)) break;
      WaitForWake(seen);
      if (news_.exchange(false, std::memory_order_acq_rel)) CollectOnce();
    }
  }
}

void Keyboard::CollectOnce() {
  if (echo_request_.exchange(false, std::memory_order_acq_rel)) printer_echo_ = !printer_echo_;
  for (int n = 1; n <= key_number::kMax; ++n) {
    if (latch_[Slot(n)].exchange(false, std::memory_order_acq_rel)) traps_.Press(n);
  }
}

// Blocks until something happened after `seen` was read from wait_ (so nothing
// that came in between is missed). A redirected input is read on this thread instead.
void Keyboard::WaitForWake(std::uint32_t seen) {
  BeforeWait(paused_.load(std::memory_order_acquire) ? pc::KeyWait::kPause : pc::KeyWait::kKey);
  if (!input_is_terminal_) {
    if (!input_ended_.load(std::memory_order_acquire)) source_.Pump(*this);
    return;
  }
  wait_.WaitWhile(seen);
}

void Keyboard::BeforeWait(pc::KeyWait what) {
  if (!hooks_.before_wait) return;
  waiting_ = what;
  hooks_.before_wait();
  waiting_ = pc::KeyWait::kNone;
}

std::string Keyboard::ReadKeyNoWait() {
  if (!UsesWatcher()) {
    BeforeWait(pc::KeyWait::kKey);  // the read may wait: show the screen first
    const auto byte = source_.ReadByte();
    if (!byte) throw EndOfInput{};
    return std::string(1, static_cast<char>(*byte));
  }
  for (;;) {
    const std::uint32_t seen = wait_.Load();
    const auto code = type_ahead_.Pop();
    if (!code) {
      if (input_ended_.load(std::memory_order_acquire)) throw EndOfInput{};
      idle_.MarkUnchanged(seen);
      return {};
    }
    if (code->ch == kCharacterReadAsNothing) return {};
    if (code->ch != 0) return std::string(1, static_cast<char>(code->ch));
    if (code->is_break() || !IsReportedScanCode(code->scan)) continue;  // dropped
    return std::string{'\0', static_cast<char>(Byte(code->scan))};
  }
}

KeyCode Keyboard::WaitKey() {
  for (;;) {
    const std::uint32_t seen = wait_.Load();
    if (auto code = type_ahead_.Pop()) return *code;
    if (!UsesWatcher()) {
      BeforeWait(pc::KeyWait::kKey);
      if (auto code = stream_keys_.Next()) return *code;
      input_ended_.store(true, std::memory_order_release);
      throw ServiceFailure{ErrorCode::kInputPastEndOfFile};
    }
    if (input_ended_.load(std::memory_order_acquire)) {
      throw ServiceFailure{ErrorCode::kInputPastEndOfFile};
    }
    WaitForWake(seen);
    if (news_.load(std::memory_order_acquire)) CollectNews();
  }
}

bool Keyboard::KeyWaiting() { return !type_ahead_.empty(); }

void Keyboard::Bell() {
  if (hooks_.bell) hooks_.bell();
}

void Keyboard::CloseDispatch() {
  traps_.Close();
  // From now on every key reaches the queue, so any key can answer the last wait.
  for (auto& taken : taken_) taken.store(false, std::memory_order_release);
}

void Keyboard::DiscardTypeAhead() { type_ahead_.Clear(); }

void Keyboard::WaitAnyKey() {
  if (!UsesWatcher()) return;
  for (;;) {
    const std::uint32_t seen = wait_.Load();
    if (type_ahead_.Pop() || input_ended_.load(std::memory_order_acquire)) return;
    WaitForWake(seen);
  }
}

}  // namespace console
