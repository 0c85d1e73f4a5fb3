// Drives numino.exe in a console of its own, as a user at that console would: starts
// it with a new console (wine's window backend under Xvfb, or a real console on
// Windows), attaches to that console, types exact key records into its input and reads
// back its 80x25 cells, characters and attributes.
//
//   console_driver.exe PROGRAM [ARGUMENT...]
//
// Commands on standard input, one per line; answers are JSON lines on standard output:
//   key VK SCAN CHAR STATE DOWN   one key record (numbers; STATE: dwControlKeyState)
//   control C|BREAK               the console's Ctrl+C or Ctrl+Break event
//   until ROW COL TEXT            waits (10 s at most) for TEXT at (ROW, COL)
//   quiet MS                      waits until the screen has not changed for MS ms
//   snap                          {"cells": 25 rows of 80 [code, attribute], "cursor": {...}}
//   console                       {"input_mode": N, "output_mode": N, "width": N, ...}
//   exit                          waits for the program's end: {"exit": status}
// and for the benchmarks:
//   elapsed                       {"us": microseconds since the program was started}
//   cpu                           {"ticks": the program's user and kernel time, 100 ns units}
//   latency VK SCAN CHAR STATE    types the key's press and release and waits for the
//                                 screen to change: {"us": microseconds from the press}
// A failed wait answers {"error": "..."} with the screen's rows.
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp437.hpp"

namespace {

// Runs one console program and serves text commands about it, one JSON line per command, in order.
// wmain saves the standard handles, StartAndAttach launches the program and joins its console, and
// the loop then hands each command's remaining words to a function that polls or types through
// console_in and console_out. Those handles, the process information and the start time are shared
// globals, set before the first command is read. The screen commands take a Screen with ReadScreen
// and compare, search or print it.
HANDLE answers = INVALID_HANDLE_VALUE;
HANDLE commands = INVALID_HANDLE_VALUE;
HANDLE console_in = INVALID_HANDLE_VALUE;
HANDLE console_out = INVALID_HANDLE_VALUE;
PROCESS_INFORMATION program{};
std::chrono::steady_clock::time_point started;

void Answer(const std::string& line) {
  const std::string out = line + "\n";
  DWORD written = 0;
  WriteFile(answers, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// Reads byte by byte, so it takes nothing beyond the current line. Carriage returns are dropped. A
// last line without a newline is still returned; false comes at the end of input or a read error
// with nothing collected.
bool ReadCommand(std::string& line) {
  line.clear();
  for (;;) {
    char c = 0;
    DWORD got = 0;
    if (ReadFile(commands, &c, 1, &got, nullptr) == 0 || got == 0) return !line.empty();
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
}

// One reading of the console's top left 80x25 cells with its cursor. Rows and columns in the
// accessors are 1-based and are not checked here, so callers must keep to 1..25 and 1..80.
struct Screen {
  std::vector<CHAR_INFO> cells = std::vector<CHAR_INFO>(std::size_t{80} * 25);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  bool read = false;

  // Compares what a user could see: characters, attributes, cursor position, visibility and size.
  // The read flag and the buffer's other details are left out.
  bool operator==(const Screen& other) const {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].Char.UnicodeChar != other.cells[i].Char.UnicodeChar ||
          cells[i].Attributes != other.cells[i].Attributes) {
        return false;
      }
    }
    return info.dwCursorPosition.X == other.info.dwCursorPosition.X &&
           info.dwCursorPosition.Y == other.info.dwCursorPosition.Y &&
           cursor.bVisible == other.cursor.bVisible && cursor.dwSize == other.cursor.dwSize;
  }

  // Cell (1, 1) is index 0 and (25, 80) is 24 * 80 + 79 = 1999. A character that code page 437
  // lacks gives -1, which Snap prints as it is.
  int Code(int row, int col) const {
    const wchar_t ch = cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)].Char.UnicodeChar;
    if (ch == L' ') return 32;
    const auto code = common::UnicodeToCp437(static_cast<char32_t>(ch));
    return code ? *code : -1;
  }
  // The low byte holds the two colours; the mask drops the console's extra flag bits above it.
  int Attribute(int row, int col) const {
    return cells[static_cast<std::size_t>((row - 1) * 80 + col - 1)].Attributes & 0xFF;
  }
  // Gives exactly one byte per cell, so column N is at offset N - 1, which Until relies on. Codes
  // outside 32..126 become '?', so a '?' in Until's TEXT also matches such cells.
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= 80; ++col) {
      const int code = Code(row, col);
      text += code >= 32 && code < 127 ? static_cast<char>(code) : '?';
    }
    return text;
  }
};

Screen ReadScreen() {
  Screen screen;
  SMALL_RECT area{0, 0, 79, 24};
  // All three calls must succeed for read to be true; the first failure skips the rest and leaves
  // their fields zeroed.
  screen.read = ReadConsoleOutputW(console_out, screen.cells.data(), COORD{80, 25}, COORD{0, 0},
                                   &area) != 0 &&
                GetConsoleScreenBufferInfo(console_out, &screen.info) != 0 &&
                GetConsoleCursorInfo(console_out, &screen.cursor) != 0;
  return screen;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return out + "\"";
}

std::string ErrorWithScreen(const std::string& what) {
  const Screen screen = ReadScreen();
  std::string rows;
  for (int row = 1; row <= 25; ++row) rows += screen.Row(row) + "|";
  return "{\"error\": " + Quoted(what + ": " + rows) + "}";
}

std::string Snap() {
  const Screen screen = ReadScreen();
  if (!screen.read) return "{\"error\": \"the console cannot be read\"}";
  std::ostringstream out;
  out << "{\"cells\": [";
  for (int row = 1; row <= 25; ++row) {
    out << (row > 1 ? ", [" : "[");
    for (int col = 1; col <= 80; ++col) {
      out << (col > 1 ? ", [" : "[") << screen.Code(row, col) << ", " << screen.Attribute(row, col)
          << "]";
    }
    out << "]";
  }
  out << "], \"cursor\": {\"row\": " << screen.info.dwCursorPosition.Y + 1
      << ", \"col\": " << screen.info.dwCursorPosition.X + 1
      << ", \"visible\": " << (screen.cursor.bVisible ? "true" : "false")
      << ", \"size\": " << screen.cursor.dwSize << "}}";
  return out.str();
}

DWORD OutputMode() {
  DWORD mode = 0;
  GetConsoleMode(console_out, &mode);
  return mode;
}

std::string ConsoleState() {
  DWORD input_mode = 0;
  GetConsoleMode(console_in, &input_mode);
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  // The call fails unless the structure carries its own size beforehand.
  info.cbSize = sizeof info;
  GetConsoleScreenBufferInfoEx(console_out, &info);
  std::ostringstream out;
  out << "{\"input_mode\": " << input_mode << ", \"width\": " << info.dwSize.X
      << ", \"height\": " << info.dwSize.Y << ", \"output_mode\": " << OutputMode()
      << ", \"window\": [" << info.srWindow.Left << ", " << info.srWindow.Top << ", "
      << info.srWindow.Right << ", " << info.srWindow.Bottom
      << "], \"attributes\": " << info.wAttributes << ", \"colours\": [";
  for (int i = 0; i < 16; ++i) out << (i > 0 ? ", " : "") << info.ColorTable[i];
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(console_out, &cursor);
  out << "], \"cursor_size\": " << cursor.dwSize
      << ", \"cursor_visible\": " << (cursor.bVisible ? "true" : "false")
      << ", \"code_page\": " << GetConsoleOutputCP() << ", \"input_code_page\": " << GetConsoleCP()
      << "}";
  return out.str();
}

bool WriteKey(unsigned vk, unsigned scan, unsigned ch, unsigned state, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down != 0 ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(vk);
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(scan);
  record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(ch);
  record.Event.KeyEvent.dwControlKeyState = state;
  DWORD written = 0;
  return WriteConsoleInputW(console_in, &record, 1, &written) != 0 && written == 1;
}

// Reads decimal numbers; fields missing at the end of the line stay 0, so a command without DOWN
// types a release.
std::string TypeKey(std::istringstream& in) {
  unsigned vk = 0, scan = 0, ch = 0, state = 0, down = 0;
  in >> vk >> scan >> ch >> state >> down;
  if (!WriteKey(vk, scan, ch, state, down != 0))
    return "{\"error\": \"the key record was not taken\"}";
  return "{}";
}

std::string Microseconds(std::chrono::steady_clock::duration d) {
  return "{\"us\": " +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) + "}";
}

// The screen is read before the press, so that even an immediate redraw counts as a change. The
// loop polls without sleeping, so the result is no finer than the time one ReadScreen takes; a
// sleep would add its own length to the figure.
std::string Latency(std::istringstream& in) {
  unsigned vk = 0, scan = 0, ch = 0, state = 0;
  in >> vk >> scan >> ch >> state;
  const Screen before = ReadScreen();
  const auto pressed = std::chrono::steady_clock::now();
  if (!WriteKey(vk, scan, ch, state, true) || !WriteKey(vk, scan, ch, state, false)) {
    return "{\"error\": \"the key record was not taken\"}";
  }
  while (std::chrono::steady_clock::now() - pressed < std::chrono::seconds(10)) {
    if (!(ReadScreen() == before)) return Microseconds(std::chrono::steady_clock::now() - pressed);
  }
  return ErrorWithScreen("the screen did not change");
}

std::string CpuTicks() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (GetProcessTimes(program.hProcess, &created, &ended, &kernel, &user) == 0) {
    return "{\"error\": \"no process times\"}";
  }
  // Joins the halves of a 64-bit count: high 1 and low 0 give 4294967296 ticks, about 429.5
  // seconds.
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return "{\"ticks\": " + std::to_string(ticks(kernel) + ticks(user)) + "}";
}

std::string Until(std::istringstream& in) {
  int row = 0, col = 0;
  in >> row >> col;
  std::string text;
  // Drops the one space after COL, so further leading spaces belong to TEXT.
  in.get();
  std::getline(in, text);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const Screen screen = ReadScreen();
    // The bounds are tested first because Row indexes the cells unchecked. TEXT running past
    // column 80 cannot match, since compare sees fewer characters than it holds.
    if (screen.read && col >= 1 && row >= 1 && row <= 25 &&
        screen.Row(row).compare(static_cast<std::size_t>(col - 1), text.size(), text) == 0) {
      return "{}";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ErrorWithScreen("no '" + text + "' at " + std::to_string(row) + "," + std::to_string(col));
}

// Restarts its count at each difference it sees: with MS 200 and a change noticed at 150 ms, the
// answer comes no sooner than 350 ms. The 10 s limit is fixed at the start and is not extended by
// changes.
std::string Quiet(std::istringstream& in) {
  int ms = 0;
  in >> ms;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Screen last = ReadScreen();
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(ms)) {
    if (std::chrono::steady_clock::now() > give_up) {
      return "{\"error\": \"the screen kept changing for 10 s\"}";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Screen now = ReadScreen();
    if (!(now == last)) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    }
  }
  return "{}";
}

std::string WaitForExit() {
  // Waits 20 s at most. The exit code is asked for after the wait, since a running process would
  // report STILL_ACTIVE instead. The process handle stays open, so this also works when the
  // program ended long ago.
  if (WaitForSingleObject(program.hProcess, 20000) != WAIT_OBJECT_0) {
    return ErrorWithScreen("the program did not end");
  }
  DWORD code = 0;
  GetExitCodeProcess(program.hProcess, &code);
  return "{\"exit\": " + std::to_string(code) + "}";
}

// The program's command line: each argument quoted.
std::wstring CommandLine(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    line += argv[i];
    line += L'"';
  }
  return line;
}

bool StartAndAttach(int argc, wchar_t** argv) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write into the command line, so it needs a modifiable string of its own.
  std::wstring line = CommandLine(argc, argv);
  // Taken before the launch, so elapsed includes the creation of the process.
  started = std::chrono::steady_clock::now();
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                     CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                     &program) == 0) {
    return false;
  }
  // The console comes with the program: attach once it is there.
  FreeConsole();
  // A process can have just one console, so the old one had to go first. Up to 500 tries 20 ms
  // apart give the new console about 10 s to appear.
  for (int tries = 0; tries < 500; ++tries) {
    if (AttachConsole(program.dwProcessId) != 0) {
      // These names open the attached console itself, even when the driver's standard handles are
      // pipes.
      console_in =
          CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      console_out =
          CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      return console_in != INVALID_HANDLE_VALUE && console_out != INVALID_HANDLE_VALUE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv);
int wmain(int argc, wchar_t** argv) {
  // Saved before StartAndAttach changes consoles, so that commands and answers keep to the handles
  // the driver was started with.
  answers = GetStdHandle(STD_OUTPUT_HANDLE);
  commands = GetStdHandle(STD_INPUT_HANDLE);
  if (argc < 2 || !StartAndAttach(argc, argv)) {
    Answer("{\"error\": \"the program could not be started in a console of its own\"}");
    return 1;
  }
  // The first line out reports the start, before a command is read; a caller must take it before
  // matching answers to commands.
  Answer("{}");
  std::string line;
  while (ReadCommand(line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string answer = "{}";
    if (command == "key") {
      answer = TypeKey(in);
    } else if (command == "control") {
      std::string which;
      in >> which;
      if (GenerateConsoleCtrlEvent(which == "BREAK" ? CTRL_BREAK_EVENT : CTRL_C_EVENT,
                                   program.dwProcessId) == 0) {
        answer = "{\"error\": \"the control event was not sent: " + std::to_string(GetLastError()) +
                 "\"}";
      }
    } else if (command == "until") {
      answer = Until(in);
    } else if (command == "quiet") {
      answer = Quiet(in);
    } else if (command == "snap") {
      answer = Snap();
    } else if (command == "console") {
      answer = ConsoleState();
    } else if (command == "elapsed") {
      answer = Microseconds(std::chrono::steady_clock::now() - started);
    } else if (command == "cpu") {
      answer = CpuTicks();
    } else if (command == "latency") {
      answer = Latency(in);
    } else if (command == "exit") {
      answer = WaitForExit();
    } else {
      answer = "{\"error\": \"unknown command\"}";
    }
    Answer(answer);
  }
  // The input may end while the program still runs; a zero timeout just asks, and the program is
  // then ended so that it does not outlive the driver.
  if (WaitForSingleObject(program.hProcess, 0) == WAIT_TIMEOUT)
    TerminateProcess(program.hProcess, 9);
  return 0;
}
