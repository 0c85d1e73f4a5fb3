#pragma once
// The browser platform as one object, one for each run: the page's screen, keys, paper,
// clock and wait handed out to the console services, as the other platforms hand out
// theirs. The entry only wires them to the services and runs the program; Finish shows
// the last screen and tells the page the run has ended.
#include <cstdint>
#include <functional>

#include "browser/page_display.hpp"
#include "browser/page_keys.hpp"
#include "browser/page_wait.hpp"
#include "browser/paper_printer.hpp"
#include "pc/frame.hpp"
#include "pc/time_of_day.hpp"

namespace browser {

class PagePlatform {
 public:
  pc::Display& display() { return display_; }
  pc::PrinterDevice& printer() { return printer_; }
  // The page's key handler hands its keys to these while the run lasts.
  PageKeys& keys() { return keys_; }
  pc::Wait& wait() { return wait_; }
  pc::Clock clock() const;
  // The page is a screen and a keyboard, never a byte stream.
  bool input_is_terminal() const { return true; }
  bool output_is_terminal() const { return true; }
  std::function<void(std::uint8_t)> plain_sink() const { return {}; }

  // After the run: `last` shown for good, the page told the end's exit status.
  void Finish(pc::Frame& last, int status);

 private:
  PageDisplay display_;
  PaperPrinter printer_;
  PageKeys keys_;
  PageWait wait_;
};

}  // namespace browser
