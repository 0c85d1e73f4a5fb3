#pragma once
// The keyboard: function-key traps, the statement-boundary check, the type-ahead queue,
// ReadKeyNoWait, the hot keys (printer echo, pause) and the keys line input waits for.
//
// Two threads meet here. The watcher side (OnKey, OnInputEnd, Wake) runs on the thread
// that reads the terminal and only sets flags, latches and queue entries; everything
// else runs on the application thread, which owns the trap states, the pending flags
// and PendingTraps. Waits sleep on the platform's wait (pc/wait.hpp), bumped by every
// piece of news.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

#include "console/key_supply.hpp"
#include "console/pc_keys.hpp"
#include "console/type_ahead.hpp"
#include "pc/frame.hpp"
#include "pc/key_event.hpp"
#include "pc/key_source.hpp"
#include "pc/wait.hpp"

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
}  // namespace key_number

// Where a statement stands in the application: its call site.
struct StatementSite {
  const char* file = "";
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;
  static StatementSite Of(const std::source_location& where) {
    return {where.file_name(), where.line(), where.column()};
  }
  bool operator==(const StatementSite& other) const;
};

// Thrown where the keyboard finds that the input has ended and the program must end
// as by its end statement (the title's wait on a redirected input, the idle menu).
struct EndOfInput {};

class Keyboard final : public KeySupply, public pc::KeySink {
 public:
  static constexpr int kMaxKeyNumber = key_number::kF12;

  // `input_is_terminal`: decided once at start; otherwise the input is a byte stream.
  Keyboard(pc::KeySource& source, pc::Wait& wait, bool input_is_terminal);

  // What the keyboard asks of the console: `before_wait` runs before every blocking wait
  // (it brings the screen to the terminal), `bell` rings for a key the queue drops.
  struct Hooks {  // either may be left out
    std::function<void()> before_wait{};
    std::function<void()> bell{};
  };
  void Connect(Hooks hooks) { hooks_ = std::move(hooks); }
  const Hooks& hooks() const { return hooks_; }
  // While before_wait runs: what the wait about to begin is for (kNone at any other time).
  pc::KeyWait waiting() const { return waiting_; }

  // --- Watcher side: safe from any one other thread ---
  void OnKey(const pc::KeyEvent& key) override;
  void OnInputEnd() override;
  void Wake() override;

  // --- Application thread ---
  void ResetKeyTraps();
  void SetKeyHandler(int key_number, Handler handler);  // ServiceFailure 5 out of range
  void KeyTrapOn(int key_number);                       // ServiceFailure 5 out of range
  // The statement boundary, before the statement at `site`. Common path: one atomic
  // load and a few plain tests.
  //
  // The idle rule: when the statement about to run is the first of an unbroken run of
  // statements that changed nothing (a key trap set as it was, a read of an empty
  // queue), the program has gone once round a loop that changes nothing, however many
  // statements the loop holds; nothing can change until the watcher has news, so the
  // boundary waits for it instead of spinning. (A loop whose only change is to its own
  // counter between such statements would wait too; the program has none.)
  void CheckKeyTraps(StatementSite site = StatementSite::Of(std::source_location::current()));
  // Throws EndOfInput at the end of a redirected input.
  std::string ReadKeyNoWait();

  // KeySupply, for line input.
  KeyCode WaitKey() override;
  bool KeyWaiting() override;
  void Bell() override;

  // For the end of the program.
  void CloseDispatch();
  void DiscardTypeAhead();
  // Waits for one key press; returns at once when the input has ended.
  void WaitAnyKey();

  bool printer_echo() const { return printer_echo_; }

 private:
  enum class TrapState : std::uint8_t { kOff, kOn, kStopped };
  struct KeyTrap {
    Handler handler = nullptr;
    TrapState state = TrapState::kOff;
    bool pending = false;
  };

  // Watcher side.
  bool TakeForTrap(const pc::KeyEvent& key);
  bool HandlePauseKey(const pc::KeyEvent& key);
  void Push(KeyCode code);
  void Notify();

  // Application side.
  static void CheckKeyNumber(int key_number);
  void CollectNews();
  void CollectOnce();
  void Append(int key_number);
  void Dispatch();
  void MarkIdle(std::uint32_t seen);
  void ExtendOrEndIdleRun();
  bool CanDispatch() const;
  void DispatchFrom(const StatementSite& site);
  void WaitForWake(std::uint32_t seen);
  void BeforeWait(pc::KeyWait what);
  std::optional<KeyCode> PopKey();
  std::optional<KeyCode> NextStreamKey();
  bool UsesWatcher() const { return input_is_terminal_ || stream_decoding_; }

  pc::KeySource& source_;
  pc::Wait& wait_;  // bumped by every Notify, slept on by every wait
  const bool input_is_terminal_;
  bool watcher_started_ = false;
  bool stream_decoding_ = false;  // a redirected input is decoded as keys from now on
  Hooks hooks_;
  pc::KeyWait waiting_ = pc::KeyWait::kNone;

  // Shared with the watcher.
  std::array<std::atomic<bool>, kMaxKeyNumber + 1> taken_{};  // set by the application
  std::array<std::atomic<bool>, kMaxKeyNumber + 1> latch_{};  // set by the watcher
  std::atomic<bool> news_{false};
  std::atomic<bool> echo_request_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> input_ended_{false};
  TypeAheadQueue type_ahead_;

  // Application thread only.
  std::array<KeyTrap, kMaxKeyNumber + 1> traps_{};
  std::deque<int> pending_traps_;  // at most one entry per key number
  int handlers_running_ = 0;
  bool dispatch_closed_ = false;
  bool printer_echo_ = false;
  StatementSite running_;                    // the statement after the last boundary
  bool running_is_idle_ = false;             // ... and it changed nothing
  std::uint32_t running_seen_ = 0;           // wait_ when it looked
  std::optional<StatementSite> idle_since_;  // first of the unbroken idle run
  std::uint32_t idle_seen_ = 0;              // wait_ when that run began
  bool stream_last_was_cr_ = false;
};

}  // namespace console
