#pragma once
// The keyboard on a console: a watcher thread waits on the console's input handle (no
// CPU while idle), reads its key records and hands the PC keys to the keyboard.
//
// Ctrl+C and Ctrl+Break are keys, never a sudden end: with processed input off Ctrl+C
// comes as a record, and the console's control events (Ctrl+Break always, Ctrl+C sent
// by another program) are turned into the same keys by the watcher. Windows raises the
// event for Ctrl+Break and may also queue its record; wine's window backend gives the
// record alone: one of the two within kSameBreak of the other is the same key press.
// The console being closed (its window, the user's logoff, shutdown) calls `closing`,
// which finishes what must be finished before Windows ends the process.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "pc/key_source.hpp"
#include "windows/key_records.hpp"

namespace windows {

class ConsoleKeys final : public pc::KeySource {
 public:
  static constexpr std::chrono::milliseconds kSameBreak{500};

  // `resized`: the console's size changed (called on the watcher thread).
  ConsoleKeys(HANDLE input, std::function<void()> resized, std::function<void()> closing);
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;
  ~ConsoleKeys() override;

  void StartWatcher(pc::KeySink& sink) override;
  std::optional<std::uint8_t> ReadByte() override { return std::nullopt; }
  void Pump(pc::KeySink& sink) override { sink.OnInputEnd(); }
  void Stop();

 private:
  static BOOL WINAPI OnControlEvent(DWORD event);
  void Watch(pc::KeySink& sink);
  void TakeRecords(pc::KeySink& sink);
  void TakeControlEvents(pc::KeySink& sink);
  // Whether this break (or Ctrl+C) is a new one rather than the other report of one
  // just taken from the other way.
  bool NewBreak(std::chrono::steady_clock::time_point& other_way);

  HANDLE input_;
  std::function<void()> resized_;
  std::function<void()> closing_;
  HANDLE stop_ = nullptr;
  HANDLE control_ = nullptr;  // set when a control event is waiting
  std::atomic<bool> break_event_{false};
  std::atomic<bool> ctrl_c_event_{false};
  std::chrono::steady_clock::time_point break_record_{};
  std::chrono::steady_clock::time_point break_signal_{};
  std::chrono::steady_clock::time_point ctrl_c_record_{};
  std::chrono::steady_clock::time_point ctrl_c_signal_{};
  KeyRecords records_;
  std::thread watcher_;
  static std::atomic<ConsoleKeys*> installed_;
};

}  // namespace windows
