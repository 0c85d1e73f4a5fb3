// The pty round-trip baseline: in raw mode, writes back every byte it reads, at once.
// Says "ready" once raw mode is on, so that nothing typed earlier is echoed by the
// line discipline instead. Ends when the terminal goes away.
#include <termios.h>
#include <unistd.h>

#include <array>

int main() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return 1;
  cfmakeraw(&modes);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) return 1;
  if (write(STDOUT_FILENO, "ready", 5) != 5) return 1;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got <= 0) return 0;
    if (write(STDOUT_FILENO, buffer.data(), static_cast<size_t>(got)) != got) return 0;
  }
}
