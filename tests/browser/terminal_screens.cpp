// The terminal edition's screens for the browser tests: runs the built program in a
// pseudo-terminal read by libvterm, with the clock frozen at noon and a printer pty,
// types what it is told and answers with the cells as the PC holds them.
//
// Commands on standard input, one per line; answers are JSON lines on standard output:
//   send HEX               types these bytes
//   until ROW COL TEXT     waits for TEXT at (ROW, COL) on a whole frame
//   settle MS              reads the program's output for MS milliseconds
//   quiet MS               reads until the program has written nothing for MS milliseconds
//   snap                   {"cells": 25 rows of 80 [code, attribute], "cursor": {...}}
//   printed                {"printed": [bytes so far]}
//   exit                   waits for the end: {"exit": status}
// A failed wait answers {"error": "..."} with the screen.
#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "numino_session.hpp"
#include "common/cp437.hpp"
#include "pc/palette.hpp"

namespace {

// The PC colour of a terminal colour: exact 24-bit colours, or the default one.
int PcColour(int colour, std::uint32_t rgb, int fallback) {
  if (colour != e2e::kRgbColour) return fallback;
  for (int i = 0; i < 16; ++i) {
    if (pc::kPalette[static_cast<std::size_t>(i)] == rgb) return i;
  }
  return -1;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Snap(const e2e::Terminal& t) {
  std::ostringstream out;
  out << "{\"cells\": [";
  for (int row = 1; row <= 25; ++row) {
    out << (row > 1 ? ", [" : "[");
    for (int col = 1; col <= 80; ++col) {
      const e2e::Cell cell = t.Cell(row, col);
      const int fg = PcColour(cell.fg, cell.fg_rgb, 7);
      const int bg = PcColour(cell.bg, cell.bg_rgb, 0);
      const auto code = common::UnicodeToCp437(cell.ch);
      const int attr = (fg & 0x0f) | ((bg & 0x07) << 4) | (cell.blink ? 0x80 : 0);
      out << (col > 1 ? ", [" : "[") << (code ? int(*code) : -1) << ", "
          << ((fg < 0 || bg < 0) ? -1 : attr) << "]";
    }
    out << "]";
  }
  out << "], \"cursor\": {\"row\": " << t.CursorRow() << ", \"col\": " << t.CursorCol()
      << ", \"visible\": " << (t.CursorVisible() ? "true" : "false") << "}}";
  return out.str();
}

std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Waits until the program has written nothing for `period`; output within the period
// starts it again. The answer is an error when it keeps writing for 10 s.
std::string WaitForQuiet(e2e::Terminal& t, std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::size_t seen = t.RawOutput().size();
    if (!t.WaitFor([&] { return t.RawOutput().size() != seen; }, "output", period)) return "{}";
    if (std::chrono::steady_clock::now() > end) {
      return "{\"error\": \"the program kept writing for 10 s\"}";
    }
  }
}

}  // namespace

int main() {
  e2e::PrinterPty printer;
  e2e::Terminal t;
  e2e::Options options;
  options.printer = &printer;
  e2e::StartNuminoAtNoon(t, {{"COLORTERM", "truecolor"}}, options);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string answer = "{}";
    if (command == "send") {
      std::string hex;
      in >> hex;
      t.Send(Bytes(hex));
    } else if (command == "until") {
      int row = 0, col = 0;
      in >> row >> col;
      std::string text;
      in.get();  // the one space before the text, which may begin with spaces itself
      std::getline(in, text);
      if (auto shown = e2e::WaitForTextInFrame(t, row, col, text); !shown) {
        answer = "{\"error\": " + Quoted(shown.message()) + "}";
      }
    } else if (command == "settle") {
      int ms = 0;
      in >> ms;
      // A wait that cannot succeed reads the output until its time is up.
      (void)t.WaitFor([] { return false; }, "a while", std::chrono::milliseconds(ms));
    } else if (command == "quiet") {
      int ms = 0;
      in >> ms;
      answer = WaitForQuiet(t, std::chrono::milliseconds(ms));
    } else if (command == "snap") {
      answer = Snap(t);
    } else if (command == "printed") {
      printer.Pump();
      std::string list;
      for (const char c : printer.Bytes()) {
        list += (list.empty() ? "" : ", ") + std::to_string(static_cast<unsigned char>(c));
      }
      answer = "{\"printed\": [" + list + "]}";
    } else if (command == "exit") {
      const auto status = t.WaitForExit();
      answer = "{\"exit\": " + std::to_string(status && status->exited ? status->code : -1) + "}";
    }
    std::cout << answer << '\n' << std::flush;  // the page's test waits for each answer
  }
  return 0;
}
