// The curses side of the byte count: draws the screens of a recorded session (written
// by `numino_bench_pty session`) through curses on an xterm-256color of 80x25, one
// refresh per frame of the program, scrolling the result band with setscrreg/scrl as
// the program's frames did, and prints how many bytes curses sent.
//
//   numino_bench_curses SCREENS OUTPUT_FILE
#include <curses.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Scroll {
  int top, bottom, count;
};

struct Cell {
  wchar_t ch;
  int attr;  // PC attribute: bits 0-3 foreground, 4-6 background, 7 blink
};

struct Screen {
  int cursor_row = 1, cursor_col = 1;
  bool cursor_visible = false;
  std::vector<Scroll> scrolls;
  std::vector<std::vector<Cell>> cells;
};

std::vector<Screen> ReadScreens(const char* path) {
  std::ifstream in(path);
  std::vector<Screen> screens;
  for (std::string word; in >> word;) {
    if (word != "frame") return {};
    Screen s;
    size_t scrolls = 0;
    in >> s.cursor_row >> s.cursor_col >> s.cursor_visible >> scrolls;
    for (size_t i = 0; i < scrolls; ++i) {
      Scroll band{};
      in >> word >> band.top >> band.bottom >> band.count;
      s.scrolls.push_back(band);
    }
    s.cells.assign(kRows, std::vector<Cell>(kCols));
    for (auto& row : s.cells) {
      for (auto& cell : row) {
        in >> word;
        const size_t colon = word.find(':');
        cell.ch = static_cast<wchar_t>(std::stoul(word.substr(0, colon), nullptr, 16));
        cell.attr = static_cast<int>(std::stoul(word.substr(colon + 1), nullptr, 16));
      }
    }
    screens.push_back(std::move(s));
  }
  return screens;
}

// PC colour bits are blue 1, green 2, red 4; the terminal's red 1, green 2, blue 4.
short TerminalColour(int pc) {
  return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8));
}

short PairOf(int attr) { return static_cast<short>(1 + (attr & 15) + 16 * ((attr >> 4) & 7)); }

void InitPairs() {
  start_color();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      init_pair(PairOf(fg | bg << 4), TerminalColour(fg), TerminalColour(bg));
    }
  }
}

void Draw(const Screen& s) {
  for (const Scroll& band : s.scrolls) {
    setscrreg(band.top - 1, band.bottom - 1);
    scrollok(stdscr, TRUE);
    scrl(band.count);
    scrollok(stdscr, FALSE);
    setscrreg(0, kRows - 1);
  }
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const Cell& cell = s.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      const wchar_t text[2] = {cell.ch, 0};
      cchar_t drawn;
      setcchar(&drawn, text, (cell.attr & 0x80) ? A_BLINK : A_NORMAL, PairOf(cell.attr), nullptr);
      mvadd_wch(row, col, &drawn);
    }
  }
  curs_set(s.cursor_visible ? 1 : 0);
  move(s.cursor_row - 1, s.cursor_col - 1);
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: numino_bench_curses SCREENS OUTPUT_FILE\n", stderr);
    return 2;
  }
  const std::vector<Screen> screens = ReadScreens(argv[1]);
  if (screens.empty()) {
    std::fprintf(stderr, "numino_bench_curses: no screens in %s\n", argv[1]);
    return 1;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::fopen(argv[2], "w");
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr) return 1;
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (screen == nullptr) return 1;
  set_term(screen);
  keypad(stdscr, TRUE);  // what a program reading function keys asks for
  InitPairs();
  for (const Screen& s : screens) Draw(s);
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);

  struct stat written = {};
  if (stat(argv[2], &written) != 0) return 1;
  std::printf("curses_frames %zu\ncurses_bytes %lld\n", screens.size(),
              static_cast<long long>(written.st_size));
  return 0;
}
