/*
 * Feeds the key sink from one watcher thread, which sleeps on a stop event, a control event and
 * the console input. Ctrl+C and Ctrl+Break may arrive by two ways: as a control event, on a thread
 * Windows starts, or as a key record. For those two the handler just sets a flag and wakes the
 * watcher, so the time marks that pair the two reports are touched on the watcher thread alone and
 * need no lock. Stop must join the watcher before the handles are closed.
 */
#include "windows/console_keys.hpp"

#include <array>
#include <vector>

namespace windows {

// Windows passes the control handler nothing but the event number, so the handler finds its object
// here; this allows for one ConsoleKeys at a time.
std::atomic<ConsoleKeys*> ConsoleKeys::installed_{nullptr};

namespace {

// The same scan code and Ctrl that PcKeyOf gives a VK_CANCEL record, so the sink gets one kind of
// Break key from both ways.
pc::KeyEvent BreakKey(pc::KeyAction action) {
  pc::KeyEvent key;
  key.scan = pc::MakeCode::kPause;
  key.mods.ctrl = true;
  key.action = action;
  return key;
}

pc::KeyEvent CtrlCKey(pc::KeyAction action) {
  pc::KeyEvent key;
  key.scan = pc::MakeCode::kC;
  key.ch = 3;
  key.mods.ctrl = true;
  key.action = action;
  return key;
}

bool IsBreak(const pc::KeyEvent& key) { return key.scan == pc::MakeCode::kPause && key.mods.ctrl; }
bool IsCtrlC(const pc::KeyEvent& key) {
  return key.scan == pc::MakeCode::kC && key.mods.ctrl && !key.mods.alt;
}

}  // namespace

ConsoleKeys::ConsoleKeys(HANDLE input, std::function<void()> resized, std::function<void()> closing)
    : input_(input), resized_(std::move(resized)), closing_(std::move(closing)) {
  // Stop is manual-reset and stays set once signalled; control is auto-reset, cleared by the wait
  // it ends. Both exist before the handler is registered, since the handler signals control_.
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  control_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  installed_.store(this, std::memory_order_release);
  // Started in a process group of its own, a program ignores Ctrl+C events until it
  // says otherwise: they are keys here too.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(&ConsoleKeys::OnControlEvent, TRUE);
}

ConsoleKeys::~ConsoleKeys() {
  Stop();
  SetConsoleCtrlHandler(&ConsoleKeys::OnControlEvent, FALSE);
  installed_.store(nullptr, std::memory_order_release);
  if (stop_ != nullptr) CloseHandle(stop_);
  if (control_ != nullptr) CloseHandle(control_);
}

void ConsoleKeys::StartWatcher(pc::KeySink& sink) {
  // A second call while the watcher runs does nothing. The thread holds the sink by reference, so
  // the sink must live until Stop returns.
  if (watcher_.joinable() || stop_ == nullptr || control_ == nullptr) return;
  watcher_ = std::thread([this, &sink] { Watch(sink); });
}

// May be called again, as the destructor does after an earlier Stop. It joins, so it must not be
// called from the watcher thread, which also runs resized_.
void ConsoleKeys::Stop() {
  if (stop_ != nullptr) SetEvent(stop_);
  if (watcher_.joinable()) watcher_.join();
}

// Runs on a thread of its own that Windows starts for each event.
BOOL WINAPI ConsoleKeys::OnControlEvent(DWORD event) {
  ConsoleKeys* keys = installed_.load(std::memory_order_acquire);
  if (keys == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
      // The flag is set before the event, so the woken watcher finds it. Events that come before
      // it looks merge into one key.
      keys->ctrl_c_event_.store(true, std::memory_order_release);
      SetEvent(keys->control_);
      return TRUE;
    case CTRL_BREAK_EVENT:
      keys->break_event_.store(true, std::memory_order_release);
      SetEvent(keys->control_);
      return TRUE;
    default:  // the console closes, the user logs off, Windows shuts down
      if (keys->closing_) keys->closing_();
      // FALSE passes the event on to the next handler, and the default one ends the process, so
      // closing_ has to finish its work before returning.
      return FALSE;
  }
}

void ConsoleKeys::Watch(pc::KeySink& sink) {
  const std::array<HANDLE, 3> handles{stop_, control_, input_};
  for (;;) {
    // With several handles signalled the lowest index is returned, so stop_ goes ahead of waiting
    // keys.
    const DWORD woke =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) {
      TakeControlEvents(sink);
    } else if (woke == WAIT_OBJECT_0 + 2) {
      TakeRecords(sink);
    } else {
      return;  // stopped, or the handles are gone
    }
  }
}

bool ConsoleKeys::NewBreak(std::chrono::steady_clock::time_point& other_way) {
  const auto now = std::chrono::steady_clock::now();
  const bool same = now - other_way < kSameBreak;
  // A mark cancels one report only: after a signal at 0 ms, a record at 30 ms is dropped and
  // clears the mark, and another record at 200 ms counts as new.
  other_way = {};
  return !same;
}

void ConsoleKeys::TakeControlEvents(pc::KeySink& sink) {
  const auto now = std::chrono::steady_clock::now();
  if (break_event_.exchange(false, std::memory_order_acq_rel)) {
    if (NewBreak(break_record_)) {
      break_signal_ = now;
      // A control event tells of no release, so both halves of the key are made here.
      sink.OnKey(BreakKey(pc::KeyAction::kPress));
      sink.OnKey(BreakKey(pc::KeyAction::kRelease));
    }
  }
  if (ctrl_c_event_.exchange(false, std::memory_order_acq_rel)) {
    if (NewBreak(ctrl_c_record_)) {
      ctrl_c_signal_ = now;
      sink.OnKey(CtrlCKey(pc::KeyAction::kPress));
      sink.OnKey(CtrlCKey(pc::KeyAction::kRelease));
    }
  }
}

void ConsoleKeys::TakeRecords(pc::KeySink& sink) {
  std::array<INPUT_RECORD, 64> records{};
  DWORD count = 0;
  if (ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count) == 0) {
    Sleep(10);  // a console that fails to read is not read in a tight loop
    return;
  }
  std::vector<pc::KeyEvent> keys;
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT) {
      records_.Translate(record.Event.KeyEvent, keys);
    } else if (record.EventType == FOCUS_EVENT && record.Event.FocusEvent.bSetFocus == 0) {
      // Without this, a key let go while another window had the focus would come back as a repeat
      // instead of a press.
      records_.ReleaseAll();
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT && resized_) {
      resized_();
      sink.Wake();
    }
  }
  const auto now = std::chrono::steady_clock::now();
  for (const auto& key : keys) {
    // Only presses are matched against the other way; the release record of a dropped press still
    // reaches the sink.
    if (key.action == pc::KeyAction::kPress && IsBreak(key)) {
      if (!NewBreak(break_signal_)) continue;
      break_record_ = now;
    } else if (key.action == pc::KeyAction::kPress && IsCtrlC(key)) {
      if (!NewBreak(ctrl_c_signal_)) continue;
      ctrl_c_record_ = now;
    }
    sink.OnKey(key);
  }
}

}  // namespace windows
