// Drives the built program in an 80x25 pseudo-terminal the way a user at an xterm
// would, and measures what bench/run.sh reports. Each command prints "name value" lines.
//
//   numino_bench_pty idle NUMINO                  CPU at the idle menu; busy-loop baseline
//   numino_bench_pty latency NUMINO ECHO CURSES_KEYS PRESSES
//                                                 F1 to its painted result; echo round trip;
//                                                 F1 to an ncurses program's line
//   numino_bench_pty session NUMINO SCREENS       bytes of a scripted session; full repaints;
//                                                 the screens it showed, for the curses replay
//   numino_bench_pty startup NUMINO HELLO CURSES_HELLO RUNS
//                                                 exec to painted title, peak RSS; hello
//                                                 worlds in C++ and in ncurses
//   numino_bench_pty spin                         the busy loop itself
//
// Children are started with fork, not posix_spawn: a vfork-style child shares this
// process's memory until it execs, and exec records that memory's high-water mark as the
// child's, so every child would report this process's peak RSS. After fork it inherits
// only this process's small anonymous RSS, below any C++ program's own peak.
//
// The program writes each frame in one write between CSI ?2026h and CSI ?2026l; a frame
// is complete when its CSI ?2026l has been read.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "measure.hpp"
#include "emulator.hpp"
#include "typed_keys.hpp"
#include "common/cp437.hpp"
#include "pc/frame.hpp"
#include "terminal/screen/renderer.hpp"
#include "terminal/session/sequences.hpp"
#include "terminal/session/terminal.hpp"

namespace {

using bench::BenchFailure;
using bench::kWarmUpPresses;
using bench::Report;
using bench::Spread;
using bench::SpreadOf;

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::nanoseconds;

namespace seq = terminal::seq;
namespace key = typed_keys;

constexpr std::string_view kFrameBegin = seq::kBeginSynchronized;
constexpr std::string_view kFrameEnd = seq::kEndSynchronized;
constexpr auto kStepTimeout = std::chrono::seconds(10);

// What every result heading holds ("... PICKS ARE: ", "... PICK IS: ").
constexpr std::string_view kResultMarker = "PICK";

// ------------------------------------------------------------------ the child in a pty

// The environment of an xterm-256color in a UTF-8 locale with 16 colours, as numino
// sees it on an ordinary desktop; nothing else leaks in from the caller.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                  "NUMINO_PRINTER=/dev/null"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  return env;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A child on the slave side of a fresh 80x25 pseudo-terminal: its session leader, with
// the terminal as its controlling terminal. Everything it writes is kept in output().
// The master side is read only while a call waits.
class PtyChild {
 public:
  explicit PtyChild(std::vector<std::string> argv) {
    std::vector<std::string> env = ChildEnvironment();
    const std::vector<char*> arg_pointers = PointersTo(argv);
    const std::vector<char*> env_pointers = PointersTo(env);
    winsize size{};
    size.ws_row = pc::kScreenRows;
    size.ws_col = pc::kScreenCols;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw BenchFailure("no pseudo-terminal");
    if (pid_ == 0) {
      execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
      _exit(127);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
  }

  ~PtyChild() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw BenchFailure("cannot write to the terminal");
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Reads what arrives within `wait`; false when nothing did.
  bool ReadSome(Clock::duration wait) {
    if (ended_) return false;
    pollfd p{master_, POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(ms, 0)));
    if (ready <= 0) return false;
    std::array<char, 65536> chunk{};
    const ssize_t got = read(master_, chunk.data(), chunk.size());
    if (got > 0) {
      const size_t scanned = output_.size() < 2 ? 0 : output_.size() - 2;
      output_.append(chunk.data(), static_cast<size_t>(got));
      AnswerQueries(scanned);
      return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    ended_ = true;  // EIO: the last holder of the slave side has closed it
    return false;
  }

  // Reads until `done` finds what it looks for in output(); returns what it returned.
  size_t ReadUntil(const std::function<std::optional<size_t>(const std::string&)>& done,
                   std::string_view what) {
    const auto deadline = Clock::now() + kStepTimeout;
    for (;;) {
      if (auto found = done(output_)) return *found;
      if (ended_ || Clock::now() >= deadline) {
        throw BenchFailure("numino_bench_pty: gave up waiting for " + std::string(what));
      }
      ReadSome(deadline - Clock::now());
    }
  }

  // `text` at or after `from`; returns the offset just past it.
  size_t WaitForText(std::string_view text, size_t from) {
    return ReadUntil(
        [&](const std::string& out) -> std::optional<size_t> {
          const size_t at = out.find(text, from);
          if (at == std::string::npos) return std::nullopt;
          return at + text.size();
        },
        text);
  }

  // A frame that shows `text` (written at or after `from`), complete; returns the
  // offset just past its end.
  size_t WaitForFrameWith(std::string_view text, size_t from) {
    return ReadUntil(
        [&](const std::string& out) -> std::optional<size_t> {
          const size_t at = out.find(text, from);
          if (at == std::string::npos) return std::nullopt;
          const size_t end = out.find(kFrameEnd, at);
          if (end == std::string::npos) return std::nullopt;
          return end + kFrameEnd.size();
        },
        "a frame with " + std::string(text));
  }

  size_t WaitForFrameEnd(size_t from) { return WaitForText(kFrameEnd, from); }

  void WaitForEnd() {
    const auto deadline = Clock::now() + kStepTimeout;
    while (!ended_) {
      if (Clock::now() >= deadline) throw BenchFailure("the program did not end");
      ReadSome(deadline - Clock::now());
    }
  }

  struct Exit {
    int status;
    rusage usage;
  };
  Exit Reap() {
    Exit exit{};
    if (wait4(pid_, &exit.status, 0, &exit.usage) != pid_) throw BenchFailure("wait4 failed");
    reaped_ = true;
    return exit;
  }

 private:
  // Answers the device-attributes query (CSI c) as a VT220-level xterm does; the
  // keyboard-protocol query in front of it stays unanswered, as xterm leaves it.
  void AnswerQueries(size_t from) {
    constexpr std::string_view kQuery = seq::kDeviceAttributesQuery;
    for (size_t at = from; (at = output_.find(kQuery, at)) != std::string::npos;
         at += kQuery.size()) {
      Send("\x1b[?62;22c");
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  bool ended_ = false;
  bool reaped_ = false;
};

std::string SelfPath() {
  std::array<char, 4096> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) throw BenchFailure("cannot find this program");
  return std::string(path.data(), static_cast<size_t>(n));
}

// ------------------------------------------------------------------ the scripted user

size_t WaitForTitle(PtyChild& numino) {
  return numino.WaitForFrameWith("PRESS ANY KEY TO CONTINUE", 0);
}

// From the painted title: any key, the printer question answered "n" and Enter, one
// key at a time as a user types them. Returns the offset just past the idle menu's frame.
size_t TitleToMenu(PtyChild& numino, size_t at) {
  numino.Send(" ");
  at = numino.WaitForFrameWith("PRINTER [Y OR N]", at);
  numino.Send("n");
  at = numino.WaitForFrameEnd(at);
  numino.Send("\r");
  return numino.WaitForFrameWith("PLEASE MAKE A SELECTION", at);
}

size_t BringToMenu(PtyChild& numino) { return TitleToMenu(numino, WaitForTitle(numino)); }

// Presses a function key and waits until its result is on the screen.
size_t PressForResult(PtyChild& numino, std::string_view fkey) {
  const size_t from = numino.output().size();
  numino.Send(fkey);
  return numino.WaitForFrameWith(kResultMarker, from);
}

PtyChild::Exit Quit(PtyChild& numino) {
  numino.Send(key::F6);
  numino.WaitForEnd();
  return numino.Reap();
}

// ------------------------------------------------------------------ CPU time

struct CpuTime {
  nanoseconds scheduled{0};  // sum over the threads' schedstat run times
  long ticks = 0;            // utime + stime from /proc/PID/stat
};

long StatTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) throw BenchFailure("cannot read /proc stat");
  std::istringstream fields(stat.substr(paren + 2));
  std::vector<std::string> field;  // field[0] is the state, the stat file's field 3
  for (std::string f; fields >> f;) field.push_back(f);
  return std::stol(field.at(11)) + std::stol(field.at(12));  // fields 14 and 15
}

nanoseconds ScheduledTime(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) throw BenchFailure("cannot read " + tasks);
  long long total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    long long run_ns = 0;
    if (in >> run_ns) total += run_ns;
  }
  closedir(dir);
  return nanoseconds(total);
}

CpuTime CpuOf(pid_t pid) { return {ScheduledTime(pid), StatTicks(pid)}; }

struct CpuShare {
  double scheduled;  // share of one core, from the schedstat times
  double ticks;      // share of one core, from utime + stime
  long tick_count;
};

// Watches a child for `span`, reading (and so draining) whatever it writes.
CpuShare MeasureCpu(PtyChild& child, Clock::duration span) {
  const CpuTime before = CpuOf(child.pid());
  const auto start = Clock::now();
  while (Clock::now() - start < span) child.ReadSome(span - (Clock::now() - start));
  const CpuTime after = CpuOf(child.pid());
  const double wall = duration<double>(Clock::now() - start).count();
  const long ticks = after.ticks - before.ticks;
  return {duration<double>(after.scheduled - before.scheduled).count() / wall,
          static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall, ticks};
}

int Idle(const std::string& numino_path, std::chrono::seconds span) {
  PtyChild numino({numino_path});
  BringToMenu(numino);
  while (numino.ReadSome(std::chrono::milliseconds(200))) {
  }  // settled
  const size_t written_before = numino.output().size();
  const CpuShare idle = MeasureCpu(numino, span);
  const size_t written_idle = numino.output().size() - written_before;
  Quit(numino);

  PtyChild spinner({SelfPath(), "spin"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const CpuShare busy = MeasureCpu(spinner, std::chrono::seconds(1));

  Report("idle_cpu_share", idle.scheduled);
  Report("idle_cpu_share_ticks", idle.ticks);
  Report("idle_cpu_ticks", static_cast<double>(idle.tick_count));
  Report("idle_bytes_written", static_cast<double>(written_idle));
  Report("busy_cpu_share", busy.scheduled);
  Report("busy_cpu_share_ticks", busy.ticks);
  return 0;
}

[[noreturn]] void Spin() {
  volatile unsigned long counter = 0;
  for (;;) counter = counter + 1;
}

// ------------------------------------------------------------------ latency

// How long one press takes to come back, in microseconds.
template <typename Press>
double TimeOne(Press press) {
  const auto start = Clock::now();
  press();
  return duration<double, std::micro>(Clock::now() - start).count();
}

// The three kinds of press take turns, so that all meet the same load on the machine.
int Latency(const std::string& numino_path, const std::string& echo_path,
            const std::string& curses_path, int presses) {
  PtyChild echo({echo_path});
  echo.WaitForText("ready", 0);
  PtyChild curses({curses_path});
  curses.WaitForText("ready", 0);
  PtyChild numino({numino_path});
  BringToMenu(numino);
  const auto echo_press = [&] {
    const size_t from = echo.output().size();
    echo.Send(key::F1);
    echo.WaitForText(key::F1, from);
  };
  long curses_count = 0;
  const auto curses_press = [&] {
    const size_t from = curses.output().size();
    curses.Send(key::F1);
    std::string number = "#";
    number += std::to_string(++curses_count);
    curses.WaitForText(number, from);
  };
  const auto numino_press = [&] { PressForResult(numino, key::F1); };

  std::vector<double> round_trips, lines, results;
  for (int i = -kWarmUpPresses; i < presses; ++i) {
    const double round_trip = TimeOne(echo_press);
    const double line = TimeOne(curses_press);
    const double result = TimeOne(numino_press);
    if (i < 0) continue;
    round_trips.push_back(round_trip);
    lines.push_back(line);
    results.push_back(result);
  }
  Quit(numino);

  const Spread round_trip = SpreadOf(round_trips);
  const Spread line = SpreadOf(lines);
  const Spread result = SpreadOf(results);
  Report("latency_presses", presses);
  Report("latency_median_us", result.median_us);
  Report("latency_p99_us", result.p99_us);
  Report("echo_median_us", round_trip.median_us);
  Report("echo_p99_us", round_trip.p99_us);
  Report("curses_key_median_us", line.median_us);
  Report("curses_key_p99_us", line.p99_us);
  return 0;
}

// ------------------------------------------------------------------ screens and bytes

// One frame as the terminal showed it after the frame's end, and the band scrolls the
// frame asked the terminal for.
struct Screen {
  pc::Frame frame;
  std::vector<pc::BandScroll> scrolls;
};

// ANSI colour bits are red 1, green 2, blue 4; PC ones blue 1, green 2, red 4.
int SwapRedBlue(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8);
}

int PcColour(int colour, int if_default) {
  if (colour < 0) return if_default;  // default, or 24-bit colour, not used with these capabilities
  return SwapRedBlue(colour & 15);
}

std::vector<pc::BandScroll> ScrollsIn(const std::string& bytes) {
  static const std::regex kScroll("\x1b\\[(\\d+);(\\d+)r\x1b\\[\\d+;\\d+H\x1b\\[(\\d+)S");
  std::vector<pc::BandScroll> scrolls;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kScroll);
       it != std::sregex_iterator(); ++it) {
    scrolls.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
  }
  return scrolls;
}

// Rebuilds every screen of a recorded session with a terminal emulator.
class ScreenReplay {
 public:
  std::vector<Screen> ScreensOf(const std::string& output) {
    std::vector<Screen> screens;
    size_t from = 0;
    for (size_t end; (end = output.find(kFrameEnd, from)) != std::string::npos;) {
      end += kFrameEnd.size();
      const std::string piece = output.substr(from, end - from);
      emulator_.Feed(piece);
      if (piece.find(kFrameBegin) != std::string::npos) screens.push_back(Snapshot(piece));
      from = end;
    }
    return screens;
  }

 private:
  Screen Snapshot(const std::string& piece) const {
    Screen shot;
    for (int row = 1; row <= pc::kScreenRows; ++row) {
      for (int col = 1; col <= pc::kScreenCols; ++col) {
        const emulator::Cell cell = emulator_.At(row, col);
        const int fg = PcColour(cell.fg, 7);
        const int bg = PcColour(cell.bg, 0) & 7;
        shot.frame.at(row, col) =
            pc::Cell{common::UnicodeToCp437(cell.ch).value_or('?'),
                     static_cast<std::uint8_t>(fg | bg << 4 | (cell.blink ? 0x80 : 0))};
      }
    }
    shot.frame.cursor_row = emulator_.CursorRow();
    shot.frame.cursor_col = emulator_.CursorCol();
    shot.frame.cursor_visible = emulator_.CursorVisible();
    shot.scrolls = ScrollsIn(piece);
    return shot;
  }

  emulator::Screen emulator_{pc::kScreenRows, pc::kScreenCols};
};

// The capabilities numino detects in ChildEnvironment().
terminal::TerminalCapabilities ChildCapabilities() {
  terminal::TerminalCapabilities caps;
  caps.utf8 = true;
  return caps;
}

// The bytes of drawing `frame` on a terminal that shows nothing known, with the program's
// own renderer, a fresh one. With erases it still clears and erases runs of blanks; told
// the terminal cannot erase in colour, it writes every one of the 2,000 cells with its
// colours: the naive repaint.
std::uint64_t FreshRendererBytes(pc::Frame frame, bool may_erase) {
  const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  terminal::TerminalCapabilities caps = ChildCapabilities();
  caps.bce = may_erase;
  terminal::TerminalRenderer renderer(sink, caps);
  frame.scrolls.clear();
  renderer.Present(frame);
  close(sink);
  return renderer.bytes_written();
}

// For the curses replay: per frame a line "frame ROW COL VISIBLE SCROLLS", one line
// "scroll TOP BOTTOM COUNT" per scroll, then 25 lines of 80 "CODEPOINT:ATTR" in hex.
void WriteScreens(const std::vector<Screen>& screens, const std::string& path) {
  std::ofstream out(path);
  for (const Screen& s : screens) {
    out << "frame " << s.frame.cursor_row << ' ' << s.frame.cursor_col << ' '
        << s.frame.cursor_visible << ' ' << s.scrolls.size() << '\n';
    for (const auto& band : s.scrolls) {
      out << "scroll " << band.top << ' ' << band.bottom << ' ' << band.count << '\n';
    }
    out << std::hex;
    for (const auto& row : s.frame.cells) {
      for (const auto& cell : row) {
        out << static_cast<std::uint32_t>(common::Cp437ToUnicode(cell.ch)) << ':'
            << static_cast<int>(cell.attr) << ' ';
      }
      out << '\n';
    }
    out << std::dec;
  }
  if (!out) throw BenchFailure("cannot write " + path);
}

size_t Count(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
    ++count;
  }
  return count;
}

bool ShowsText(const pc::Frame& frame, int row, std::string_view text) {
  std::string shown;
  for (const auto& cell : frame.cells[pc::ScreenIndex(row)]) shown += static_cast<char>(cell.ch);
  return shown.find(text) != std::string::npos;
}

int Session(const std::string& numino_path, const std::string& screens_path) {
  constexpr int kResults = 30;
  constexpr std::array<std::string_view, 4> kGameKeys = {key::F1, key::F2, key::F3, key::F4};
  PtyChild numino({numino_path});
  BringToMenu(numino);
  for (int i = 0; i < kResults; ++i)
    PressForResult(numino, kGameKeys[static_cast<std::size_t>(i) % kGameKeys.size()]);
  const PtyChild::Exit exit = Quit(numino);
  if (!WIFEXITED(exit.status) || WEXITSTATUS(exit.status) != 0) {
    throw BenchFailure("the session did not end with status 0");
  }

  const std::string& output = numino.output();
  ScreenReplay replay;
  const std::vector<Screen> screens = replay.ScreensOf(output);
  if (screens.empty() || !ShowsText(screens.back().frame, 3, "HOWEVER, THE AUTHOR")) {
    throw BenchFailure("the recorded session does not end on the farewell");
  }
  std::uint64_t naive = 0, fresh = 0;
  for (const Screen& s : screens) {
    naive += FreshRendererBytes(s.frame, false);
    fresh += FreshRendererBytes(s.frame, true);
  }
  WriteScreens(screens, screens_path);

  Report("session_results", kResults);
  Report("session_bytes", static_cast<double>(output.size()));
  Report("session_frames", static_cast<double>(Count(output, kFrameBegin)));
  Report("session_scrolls", static_cast<double>(Count(output, "S\x1b[r")));
  Report("full_repaint_bytes", static_cast<double>(naive));
  Report("full_repaint_bytes_per_frame",
         static_cast<double>(naive) / static_cast<double>(screens.size()));
  Report("fresh_renderer_bytes", static_cast<double>(fresh));
  return 0;
}

// ------------------------------------------------------------------ start-up and memory

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A hello world from fork to its line on the screen, and its peak memory.
struct Run {
  double ms;
  double peak_kb;
};
Run RunHello(const std::string& path) {
  const auto start = Clock::now();
  PtyChild hello({path});
  hello.WaitForText("Hello, world!", 0);
  const double ms = duration<double, std::milli>(Clock::now() - start).count();
  hello.WaitForEnd();
  return {ms, static_cast<double>(hello.Reap().usage.ru_maxrss)};
}

int Startup(const std::string& numino_path, const std::string& hello_path,
            const std::string& curses_hello_path, int runs) {
  std::vector<double> numino_ms, hello_ms, curses_ms, numino_kb, hello_kb, curses_kb;
  for (int run = 0; run < runs; ++run) {
    {
      const auto start = Clock::now();
      PtyChild numino({numino_path});
      const size_t at = WaitForTitle(numino);
      numino_ms.push_back(duration<double, std::milli>(Clock::now() - start).count());
      // The rest of a short session, so that the peak covers a result and the farewell.
      TitleToMenu(numino, at);
      PressForResult(numino, key::F1);
      numino_kb.push_back(static_cast<double>(Quit(numino).usage.ru_maxrss));
    }
    const Run hello = RunHello(hello_path);
    hello_ms.push_back(hello.ms);
    hello_kb.push_back(hello.peak_kb);
    const Run curses = RunHello(curses_hello_path);
    curses_ms.push_back(curses.ms);
    curses_kb.push_back(curses.peak_kb);
  }
  // What the smallest program reports when started the same way: any inherited share
  // of the peak stays below this.
  PtyChild floor({"/bin/true"});
  floor.WaitForEnd();
  Report("spawn_floor_rss_kb", static_cast<double>(floor.Reap().usage.ru_maxrss));
  Report("startup_runs", runs);
  Report("startup_ms", Median(numino_ms));
  Report("hello_startup_ms", Median(hello_ms));
  Report("curses_hello_startup_ms", Median(curses_ms));
  Report("peak_rss_kb", Median(numino_kb));
  Report("hello_peak_rss_kb", Median(hello_kb));
  Report("curses_hello_peak_rss_kb", Median(curses_kb));
  return 0;
}

int Usage() {
  std::fputs(
      "usage: numino_bench_pty idle NUMINO [SECONDS] | latency NUMINO ECHO CURSES_KEYS PRESSES |\n"
      "       session NUMINO SCREENS_OUT | startup NUMINO HELLO CURSES_HELLO RUNS | spin\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] == "spin") Spin();
    if ((args.size() == 2 || args.size() == 3) && args[0] == "idle") {
      return Idle(args[1], std::chrono::seconds(args.size() == 3 ? std::stoi(args[2]) : 10));
    }
    if (args.size() == 5 && args[0] == "latency") {
      return Latency(args[1], args[2], args[3], std::stoi(args[4]));
    }
    if (args.size() == 3 && args[0] == "session") return Session(args[1], args[2]);
    if (args.size() == 5 && args[0] == "startup") {
      return Startup(args[1], args[2], args[3], std::stoi(args[4]));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "numino_bench_pty: %s\n", failure.what());
    return 1;
  }
  return Usage();
}
