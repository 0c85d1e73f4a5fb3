// The start-up and memory baseline of a full-screen program: ncurses takes the
// terminal, shows one line and gives the terminal back.
#include <curses.h>

int main() {
  initscr();
  mvaddstr(0, 0, "Hello, world!");
  refresh();
  endwin();
}
