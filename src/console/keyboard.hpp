#pragma once
// The keyboard: the watcher's side of the keys, the statement-boundary check, the hot keys
// (printer echo, pause), ReadKeyNoWait and the keys line input waits for. It is made of
// the type-ahead queue, the key-trap table, the idle rule and the stream-key reader.
//
// Two threads meet here. The watcher side (OnKey, OnInputEnd, Wake) runs on the thread
// that reads the terminal and only sets flags, latches and queue entries; everything
// else runs on the application thread, which owns the trap table. Waits sleep on the
// platform's wait (pc/wait.hpp), bumped by every piece of news.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

#include "console/idle_rule.hpp"
#include "console/key_supply.hpp"
#include "console/key_trap_table.hpp"
#include "console/pc_keys.hpp"
#include "console/stream_keys.hpp"
#include "console/type_ahead.hpp"
#include "pc/frame.hpp"
#include "pc/key_event.hpp"
#include "pc/key_source.hpp"
#include "pc/wait.hpp"

namespace console {

// Thrown where the keyboard finds that the input has ended and the program must end
// as by its end statement (the title's wait on a redirected input, the idle menu).
struct EndOfInput {};

class Keyboard final : public KeySupply, public pc::KeySink {
 public:
  // `input_is_terminal`: decided once at start; otherwise the input is a byte stream.
  Keyboard(pc::KeySource& source, pc::Wait& wait, bool input_is_terminal);

  // What the keyboard asks of the console: `before_wait` runs before every blocking wait
  // (it brings the screen to the terminal), `bell` rings where line input refuses a key.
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
  // The statement boundary, before the statement at `site`: due handlers run, and once
  // round a loop that changes nothing it waits (console/idle_rule.hpp). Common path: one
  // atomic load and a few plain tests.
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
  // Watcher side.
  bool TakeForTrap(const pc::KeyEvent& key);
  bool HandlePauseKey(const pc::KeyEvent& key);
  void Push(KeyCode code);
  void Notify();

  // Application side.
  void CollectNews();
  void CollectOnce();
  void RunDueFrom(const StatementSite& site);
  void WaitForWake(std::uint32_t seen);
  void BeforeWait(pc::KeyWait what);
  bool UsesWatcher() const { return input_is_terminal_ || stream_decoding_; }

  pc::KeySource& source_;
  pc::Wait& wait_;  // bumped by every Notify, slept on by every wait
  const bool input_is_terminal_;
  bool watcher_started_ = false;
  bool stream_decoding_ = false;  // a redirected input is decoded as keys from now on
  Hooks hooks_;
  pc::KeyWait waiting_ = pc::KeyWait::kNone;

  // Shared with the watcher.
  std::array<std::atomic<bool>, key_number::kMax + 1> taken_{};  // set by the application
  std::array<std::atomic<bool>, key_number::kMax + 1> latch_{};  // set by the watcher
  std::atomic<bool> news_{false};
  std::atomic<bool> echo_request_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> input_ended_{false};
  TypeAheadQueue type_ahead_;

  // Application thread only.
  KeyTrapTable traps_;
  IdleRule idle_;
  StreamKeyReader stream_keys_;
  bool printer_echo_ = false;
};

}  // namespace console
