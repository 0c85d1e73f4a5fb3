#pragma once
// The byte path to the line printer "LPT1": the column, item and byte rules, the
// automatic line end at 80 characters, the open at the first byte and the mapping of
// device failures onto the fixed errors (thrown as ServiceFailure).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/printer_device.hpp"

namespace console {

class PrinterChannel {
 public:
  static constexpr int kWidth = 80;

  explicit PrinterChannel(pc::PrinterDevice& device);

  // One application item: the item rule, its bytes, then a line end when asked.
  void Send(std::string_view text, bool line_end);
  // The screen echo: one byte by the byte rule, no item rule (13 is a line end).
  void Echo(std::uint8_t byte);
  // The closing step at the end of the program; sends nothing.
  void Close();

  bool is_open() const { return open_; }
  int column() const { return column_; }
  // What the channel asks of the console: `before_write` is called before the device is
  // opened and before each byte goes to it, so the screen is up to date while a slow
  // printer blocks.
  struct Hooks {
    std::function<void()> before_write = {};
  };
  void Connect(Hooks hooks) { hooks_ = std::move(hooks); }

 private:
  void SendLineEnd();
  // The byte rule: open at the first byte, the column, the LF after every CR and
  // the automatic line end after the 80th printable character.
  void SendByte(std::uint8_t byte);
  // One byte to the device; a failure is thrown as its fixed error.
  void Write(std::uint8_t byte);

  pc::PrinterDevice& device_;
  bool open_ = false;
  int column_ = 0;
  bool cr_flag_ = false;      // the last byte sent was a CR
  bool in_line_end_ = false;  // between the CR and the LF of the channel's own line end
  Hooks hooks_;
};

// The one-character text of a character code 0-255; other codes are error 5.
std::string CharacterCodeText(int code);

}  // namespace console
