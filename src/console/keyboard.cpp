#include "console/keyboard.hpp"

#include <algorithm>
#include <cstring>

#include "console/error_codes.hpp"

namespace console {

namespace {

using pc::KeyAction;
using pc::KeyEvent;
using pc::MakeCode;

// The trap key number of a physical key, or 0. F1-F10, F11, F12 and the keypad's own
// cursor keys (not the separate ones) match whatever Shift, Ctrl or Alt is held.
int TrapKeyNumber(const KeyEvent& key) {
  if (key.scan >= MakeCode::kF1 && key.scan <= MakeCode::kF10) {
    return key_number::kF1 + (key.scan - MakeCode::kF1);
  }
  if (key.scan == MakeCode::kF11) return key_number::kF11;
  if (key.scan == MakeCode::kF12) return key_number::kF12;
  if (key.extended) return 0;
  switch (key.scan) {
    case MakeCode::kUp: return key_number::kPadUp;
    case MakeCode::kLeft: return key_number::kPadLeft;
    case MakeCode::kRight: return key_number::kPadRight;
    case MakeCode::kDown: return key_number::kPadDown;
    default: return 0;
  }
}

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

bool StatementSite::operator==(const StatementSite& other) const {
  return line == other.line && column == other.column &&
         (file == other.file || std::strcmp(file, other.file) == 0);
}

Keyboard::Keyboard(pc::KeySource& source, pc::Wait& wait, bool input_is_terminal)
    : source_(source), wait_(wait), input_is_terminal_(input_is_terminal) {}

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

void Keyboard::CheckKeyNumber(int number) {
  const bool valid = (number >= key_number::kF1 && number <= key_number::kLastOwn) ||
                     number == key_number::kF11 || number == key_number::kF12;
  if (!valid) throw ServiceFailure{ErrorCode::kIllegalFunctionCall};
}

void Keyboard::ResetKeyTraps() {
  for (int n = 0; n <= kMaxKeyNumber; ++n) {
    traps_[Slot(n)] = KeyTrap{};
    taken_[Slot(n)].store(false, std::memory_order_release);
    latch_[Slot(n)].store(false, std::memory_order_relaxed);
  }
  pending_traps_.clear();
  echo_request_.store(false, std::memory_order_relaxed);
  paused_.store(false, std::memory_order_relaxed);
  if (input_is_terminal_ && !watcher_started_) {
    watcher_started_ = true;
    source_.StartWatcher(*this);
  }
}

void Keyboard::SetKeyHandler(int key_number, Handler handler) {
  CheckKeyNumber(key_number);
  if (traps_[Slot(key_number)].handler == handler) {
    MarkIdle(wait_.Load());
    return;
  }
  traps_[Slot(key_number)].handler = handler;
}

void Keyboard::KeyTrapOn(int key_number) {
  CheckKeyNumber(key_number);
  KeyTrap& trap = traps_[Slot(key_number)];
  if (trap.state == TrapState::kOn) {
    MarkIdle(wait_.Load());
    return;
  }
  if (trap.state == TrapState::kOff)
    taken_[Slot(key_number)].store(true, std::memory_order_release);
  trap.state = TrapState::kOn;
  if (trap.pending) Append(key_number);
  // A redirected input is decoded as keys once the program arms its traps, so that
  // the bytes after the printer answer can press function keys.
  if (!input_is_terminal_) stream_decoding_ = true;
}

void Keyboard::MarkIdle(std::uint32_t seen) {
  running_is_idle_ = true;
  running_seen_ = seen;
}

void Keyboard::CheckKeyTraps(StatementSite site) {
  ExtendOrEndIdleRun();
  running_ = site;
  if (news_.load(std::memory_order_acquire)) CollectNews();
  if (CanDispatch()) {
    DispatchFrom(site);
    return;
  }
  if (!idle_since_ || !(*idle_since_ == site)) return;
  // Once round a loop that changed nothing (see the idle rule in the header).
  if (input_ended_.load(std::memory_order_acquire)) throw EndOfInput{};
  WaitForWake(idle_seen_);
  idle_since_.reset();
  if (news_.load(std::memory_order_acquire)) CollectNews();
  if (CanDispatch()) DispatchFrom(site);
}

void Keyboard::ExtendOrEndIdleRun() {
  if (!running_is_idle_) {
    idle_since_.reset();
    return;
  }
  running_is_idle_ = false;
  if (!idle_since_) {
    idle_since_ = running_;
    idle_seen_ = running_seen_;
  }
}

bool Keyboard::CanDispatch() const {
  return !pending_traps_.empty() && !dispatch_closed_ && handlers_running_ == 0;
}

// The handler's statements ran in between: the statement at `site` runs next, and
// whatever idle run there was is broken.
void Keyboard::DispatchFrom(const StatementSite& site) {
  Dispatch();
  running_ = site;
  running_is_idle_ = false;
  idle_since_.reset();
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
  for (int n = 1; n <= kMaxKeyNumber; ++n) {
    if (!latch_[Slot(n)].exchange(false, std::memory_order_acq_rel)) continue;
    KeyTrap& trap = traps_[Slot(n)];
    if (trap.state == TrapState::kOff) continue;  // switched off since: dropped
    trap.pending = true;
    if (trap.state == TrapState::kOn) Append(n);
  }
}

void Keyboard::Append(int key_number) {
  if (std::find(pending_traps_.begin(), pending_traps_.end(), key_number) == pending_traps_.end()) {
    pending_traps_.push_back(key_number);
  }
}

// Handlers run one at a time: one that becomes due while another runs waits for it to
// return, so handlers never interleave on the program-wide variables.
void Keyboard::Dispatch() {
  const int number = pending_traps_.front();
  pending_traps_.pop_front();
  KeyTrap& trap = traps_[Slot(number)];
  trap.pending = false;
  trap.state = TrapState::kStopped;
  ++handlers_running_;
  if (trap.handler != nullptr) trap.handler();
  --handlers_running_;
  if (trap.state == TrapState::kStopped) trap.state = TrapState::kOn;
  if (trap.pending && trap.state == TrapState::kOn) Append(number);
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

std::optional<KeyCode> Keyboard::PopKey() { return type_ahead_.Pop(); }

std::string Keyboard::ReadKeyNoWait() {
  if (!UsesWatcher()) {
    BeforeWait(pc::KeyWait::kKey);  // the read may wait: show the screen first
    const auto byte = source_.ReadByte();
    if (!byte) throw EndOfInput{};
    return std::string(1, static_cast<char>(*byte));
  }
  for (;;) {
    const std::uint32_t seen = wait_.Load();
    const auto code = PopKey();
    if (!code) {
      if (input_ended_.load(std::memory_order_acquire)) throw EndOfInput{};
      MarkIdle(seen);
      return {};
    }
    if (code->ch == kCharacterReadAsNothing) return {};
    if (code->ch != 0) return std::string(1, static_cast<char>(code->ch));
    if (code->is_break() || !IsReportedScanCode(code->scan)) continue;  // dropped
    return std::string{'\0', static_cast<char>(Byte(code->scan))};
  }
}

std::optional<KeyCode> Keyboard::NextStreamKey() {
  for (;;) {
    const auto byte = source_.ReadByte();
    if (!byte) return std::nullopt;
    const bool after_cr = stream_last_was_cr_;
    stream_last_was_cr_ = *byte == 13;
    // Lines of a text file end in LF alone: it ends the line as CR does, and the LF of
    // a CR LF pair is skipped.
    if (*byte == 10) {
      if (after_cr) continue;
      return ByteKey(13);
    }
    return ByteKey(*byte);
  }
}

KeyCode Keyboard::WaitKey() {
  for (;;) {
    const std::uint32_t seen = wait_.Load();
    if (auto code = PopKey()) return *code;
    if (!UsesWatcher()) {
      BeforeWait(pc::KeyWait::kKey);
      if (auto code = NextStreamKey()) return *code;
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
  dispatch_closed_ = true;
  // From now on every key reaches the queue, so any key can answer the last wait.
  for (auto& taken : taken_) taken.store(false, std::memory_order_release);
}

void Keyboard::DiscardTypeAhead() { type_ahead_.Clear(); }

void Keyboard::WaitAnyKey() {
  if (!UsesWatcher()) return;
  for (;;) {
    const std::uint32_t seen = wait_.Load();
    if (PopKey() || input_ended_.load(std::memory_order_acquire)) return;
    WaitForWake(seen);
  }
}

}  // namespace console
