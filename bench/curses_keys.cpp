// The key-latency anchor of a full-screen program: ncurses in raw mode with its own key
// decoding, printing a line per key into a window that scrolls. Says "ready" once it
// waits for keys. Each line ends in the key's running number ("#12"), so that no two
// screens are the same and the line that comes in is written whole. Ends when the
// terminal goes away.
#include <curses.h>

int main() {
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  scrollok(stdscr, TRUE);
  idlok(stdscr, TRUE);
  curs_set(0);
  mvaddstr(LINES - 1, 0, "ready");
  refresh();
  for (long count = 1;; ++count) {
    const int key = getch();
    if (key == ERR) break;
    printw("\nkey %s #%ld", keyname(key), count);
    refresh();
  }
  endwin();
}
