#include "platform/renderer.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.hpp"
#include "platform/sequences.hpp"

namespace platform {
namespace {

// The PC colour text palette, exact, for terminals with 24-bit colour.
constexpr std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC colour bits are blue 1, green 2, red 4; ANSI ones red 1, green 2, blue 4.
int AnsiColour(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

// Writes everything, through interruptions, partial writes and a non-blocking
// descriptor. Gives up quietly when the terminal is gone: there is no one to tell.
std::uint64_t WriteAll(int fd, std::string_view bytes) {
  std::uint64_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::uint64_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

std::string_view AsciiGlyph(std::uint8_t code) {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    t[0] = ' ';    // both blank in the PC set
    t[255] = ' ';
    return t;
  }();
  return {&table[code], 1};
}

}  // namespace

TerminalRenderer::TerminalRenderer(int out_fd, TerminalCapabilities caps)
    : out_fd_(out_fd), caps_(caps) {}

void TerminalRenderer::Present(Frame& frame) { Write(BuildFrame(frame)); }

void TerminalRenderer::Bell() { Write(std::string_view(&seq::kBell, 1)); }

void TerminalRenderer::Finish(Frame& frame) {
  std::string out = BuildFrame(frame);
  Position at = TooSmall() ? Position{rows_, 1} : CursorOf(frame);
  out += seq::kSgrReset;
  out += seq::SetCursorStyle(seq::CursorStyle::kTerminalDefault, caps_.linux_console);
  out += seq::CursorTo(at.row, at.col);
  out += seq::kShowCursor;
  pen_.reset();
  shape_.reset();
  cursor_ = at;
  cursor_shown_ = true;
  Write(out);
}

// One frame's bytes: nothing at all when the terminal already shows the frame.
std::string TerminalRenderer::BuildFrame(Frame& frame) {
  if (resized_.exchange(false, std::memory_order_relaxed)) ReadSize();
  std::string body;
  if (TooSmall()) {
    AppendNotice(body);
  } else {
    if (repaint_all_) {
      // Whatever state an earlier program or an interrupted frame left behind.
      body += seq::kResetScrollRegion;
      cursor_.reset();
      pen_.reset();
    }
    AppendScrolls(frame, body);
    AppendCells(frame, body);
    AppendBorder(frame, body);
    repaint_all_ = false;
  }
  frame.scrolls.clear();

  std::string out;
  if (!body.empty() && cursor_shown_ != false) {
    out += seq::kHideCursor;
    cursor_shown_ = false;
  }
  out += body;
  AppendCursor(frame, out);
  if (out.empty()) return out;
  return std::string(seq::kBeginSynchronized) + out + std::string(seq::kEndSynchronized);
}

void TerminalRenderer::ReadSize() {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    rows_ = kScreenRows;
    cols_ = kScreenCols;
  }
  ForgetScreen();
}

// After a resize or a stop the terminal may show anything: forget it all.
void TerminalRenderer::ForgetScreen() {
  repaint_all_ = true;
  notice_shown_ = false;
  for (auto& row : shown_) {
    for (auto& cell : row) cell.known = false;
  }
  right_border_known_.fill(false);
  lower_border_known_ = false;
  pen_.reset();
  cursor_.reset();
  cursor_shown_.reset();
  shape_.reset();
}

bool TerminalRenderer::TooSmall() const { return rows_ < kScreenRows || cols_ < kScreenCols; }

void TerminalRenderer::AppendNotice(std::string& out) {
  if (notice_shown_) return;
  std::string text = "NUMINO needs a terminal of at least 80 x 25 (now " +
                     std::to_string(cols_) + " x " + std::to_string(rows_) + ")";
  if (static_cast<int>(text.size()) > cols_) text.resize(static_cast<std::size_t>(cols_));
  out += seq::kSgrReset;
  out += seq::kEraseScreen;
  out += seq::CursorTo((rows_ + 1) / 2, (cols_ - static_cast<int>(text.size())) / 2 + 1);
  out += text;
  cursor_.reset();
  pen_.reset();
  notice_shown_ = true;
}

// The band scrolls through the terminal's own scrolling, so that a scrolling window
// costs one new row instead of a repaint of the whole band.
void TerminalRenderer::AppendScrolls(const Frame& frame, std::string& out) {
  if (repaint_all_) return;
  for (BandScroll band : frame.scrolls) {
    band.top = std::clamp(band.top, 1, kScreenRows);
    band.bottom = std::clamp(band.bottom, band.top, kScreenRows);
    if (band.count <= 0) continue;
    // A one-row region is not a valid scroll region; a scroll of the whole band or more
    // leaves nothing worth moving.
    if (band.bottom > band.top && band.count <= band.bottom - band.top) {
      out += seq::ScrollRegion(band.top, band.bottom);
      out += seq::CursorTo(band.bottom, 1);
      out += seq::ScrollUp(band.count);
      out += seq::kResetScrollRegion;
      cursor_.reset();  // homed by most terminals; positioned explicitly all the same
    }
    ScrollShadow(band);
  }
}

// The terminal scrolled whole rows, border columns included; the rows that came in are
// blank in a colour that depends on the terminal, so they count as unknown.
void TerminalRenderer::ScrollShadow(const BandScroll& band) {
  for (int row = band.top; row <= band.bottom; ++row) {
    int from = row + band.count;
    bool moved = from <= band.bottom;
    for (int col = 1; col <= kScreenCols; ++col) {
      ShownCell& cell = shown_[row - 1][col - 1];
      cell = moved ? shown_[from - 1][col - 1] : ShownCell{};
    }
    right_border_known_[row - 1] = moved && right_border_known_[from - 1];
  }
}

void TerminalRenderer::AppendCells(const Frame& frame, std::string& out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell& want = frame.at(row, col);
      const ShownCell& shown = shown_[row - 1][col - 1];
      if (shown.known && shown.cell == want) continue;
      MoveTo(frame, Position{row, col}, out);
      PutCell(Position{row, col}, want, out);
    }
  }
}

// The area right of and below the 80x25 text, in the border colour.
void TerminalRenderer::AppendBorder(const Frame& frame, std::string& out) {
  std::uint8_t border = frame.border & 15;
  if (border != shown_border_) {
    right_border_known_.fill(false);
    lower_border_known_ = false;
    shown_border_ = border;
  }
  Pen pen{0, 0, false};
  if (!caps_.no_color) {
    pen.fg = pen_ ? pen_->fg : 7;  // spaces: only the background shows
    pen.bg = border;
  }
  if (cols_ > kScreenCols) {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (right_border_known_[row - 1]) continue;
      out += seq::CursorTo(row, kScreenCols + 1);
      UsePen(pen, out);
      PutSpaces(Position{row, kScreenCols + 1}, cols_ - kScreenCols, out);
      right_border_known_[row - 1] = true;
    }
  }
  if (rows_ > kScreenRows && !lower_border_known_) {
    for (int row = kScreenRows + 1; row <= rows_; ++row) {
      out += seq::CursorTo(row, 1);
      UsePen(pen, out);
      PutSpaces(Position{row, 1}, cols_, out);
    }
    lower_border_known_ = true;
  }
}

void TerminalRenderer::AppendCursor(const Frame& frame, std::string& out) {
  if (!frame.cursor_visible || TooSmall()) {
    if (cursor_shown_ != false) out += seq::kHideCursor;
    cursor_shown_ = false;
    return;
  }
  Position at = CursorOf(frame);
  if (cursor_ != at) out += seq::CursorTo(at.row, at.col);
  cursor_ = at;
  if (shape_ != frame.cursor_shape) {
    auto style = frame.cursor_shape == CursorShape::kHalfBlock ? seq::CursorStyle::kHalfBlock
                                                               : seq::CursorStyle::kUnderline;
    out += seq::SetCursorStyle(style, caps_.linux_console);
    shape_ = frame.cursor_shape;
  }
  if (cursor_shown_ != true) out += seq::kShowCursor;
  cursor_shown_ = true;
}

// Gets the terminal's cursor to `target`: by writing the few unchanged cells in between
// when that is shorter than a cursor move, else by a cursor move.
void TerminalRenderer::MoveTo(const Frame& frame, Position target, std::string& out) {
  if (cursor_ == target) return;
  std::string move = seq::CursorTo(target.row, target.col);
  if (CanBridge(frame, target, move.size())) {
    for (int col = cursor_->col; col < target.col; ++col) {
      PutCell(Position{target.row, col}, frame.at(target.row, col), out);
    }
    return;
  }
  out += move;
  cursor_ = target;
}

bool TerminalRenderer::CanBridge(const Frame& frame, Position target,
                                 std::size_t move_cost) const {
  if (!cursor_ || !pen_ || cursor_->row != target.row || cursor_->col > target.col) return false;
  std::size_t cost = 0;
  for (int col = cursor_->col; col < target.col; ++col) {
    const Cell& cell = frame.at(target.row, col);
    if (PenOf(cell) != *pen_) return false;
    cost += Glyph(cell.ch).size();
    if (cost >= move_cost) return false;
  }
  return true;
}

// Sends only the attributes that differ from what the terminal draws with now.
void TerminalRenderer::UsePen(Pen pen, std::string& out) {
  if (pen_ == pen) return;
  seq::Sgr sgr;
  bool all = !pen_;
  if (all) sgr.Reset();
  if (all ? pen.blink : pen.blink != pen_->blink) sgr.Blink(pen.blink);
  if (!caps_.no_color && (all || pen.fg != pen_->fg)) {
    if (caps_.truecolor) {
      sgr.ForegroundRgb(kPcPalette[pen.fg]);
    } else {
      sgr.Foreground(AnsiColour(pen.fg));
    }
  }
  if (!caps_.no_color && (all || pen.bg != pen_->bg)) {
    if (caps_.truecolor) {
      sgr.BackgroundRgb(kPcPalette[pen.bg]);
    } else {
      sgr.Background(AnsiColour(pen.bg));
    }
  }
  out += sgr.str();
  pen_ = pen;
}

void TerminalRenderer::PutCell(Position at, Cell cell, std::string& out) {
  UsePen(PenOf(cell), out);
  out += Glyph(cell.ch);
  shown_[at.row - 1][at.col - 1] = ShownCell{cell, true};
  AdvanceCursor(1);
}

void TerminalRenderer::PutSpaces(Position at, int count, std::string& out) {
  cursor_ = at;
  out.append(static_cast<std::size_t>(count), ' ');
  AdvanceCursor(count);
}

// After the text's last column or the terminal's, the cursor waits in the deferred-wrap
// state that terminals treat differently: the next write positions it explicitly.
void TerminalRenderer::AdvanceCursor(int columns) {
  if (!cursor_) return;
  int from = cursor_->col;
  cursor_->col += columns;
  int last = cursor_->col - 1;
  if (last >= cols_ || (from <= kScreenCols && last >= kScreenCols)) cursor_.reset();
}

TerminalRenderer::Pen TerminalRenderer::PenOf(Cell cell) const {
  if (caps_.no_color) return Pen{0, 0, (cell.attr & 0x80) != 0};
  return Pen{static_cast<std::uint8_t>(cell.attr & 15),
             static_cast<std::uint8_t>((cell.attr >> 4) & 7), (cell.attr & 0x80) != 0};
}

// Every code is shown by a glyph of the table, so no screen content can ever become a
// control code on the terminal.
std::string_view TerminalRenderer::Glyph(std::uint8_t code) const {
  return caps_.utf8 ? Cp437ToUtf8(code) : AsciiGlyph(code);
}

TerminalRenderer::Position TerminalRenderer::CursorOf(const Frame& frame) const {
  return Position{std::clamp(frame.cursor_row, 1, kScreenRows),
                  std::clamp(frame.cursor_col, 1, kScreenCols)};
}

void TerminalRenderer::Write(std::string_view bytes) {
  if (!bytes.empty()) bytes_written_ += WriteAll(out_fd_, bytes);
}

PlainStream::PlainStream(int out_fd, bool utf8) : out_fd_(out_fd), utf8_(utf8) {}

PlainStream::~PlainStream() { WriteAll(out_fd_, pending_); }

void PlainStream::Put(std::uint8_t byte) {
  if (byte == '\r' || byte == '\n' || (byte >= 32 && byte < 127)) {
    pending_ += static_cast<char>(byte);
  } else if (byte >= 127) {
    pending_ += utf8_ ? Cp437ToUtf8(byte) : AsciiGlyph(byte);
  }
}

void PlainStream::Present(Frame& frame) {
  WriteAll(out_fd_, pending_);
  pending_.clear();
  frame.scrolls.clear();
}

}  // namespace platform
