/*
 * Wraps one libvterm terminal: bytes written to it change its state, which is read back as cells,
 * text, a pen and a cursor. Cells, pen and cursor position are asked of libvterm at each call,
 * while cursor visibility, blink and shape, the alternate screen, the title and the bell count
 * arrive through callbacks that run inside libvterm and are kept in the Screen. Callers count rows
 * and columns from 1 and libvterm from 0, so positions are shifted at the calls into it.
 */
#include "emulator.hpp"

#include <vterm.h>

#include <array>
#include <iomanip>
#include <stdexcept>

// libvterm 0.2 and later (Debian 13 has 0.3) hand strings over in fragments and have a
// scrollback-clear callback; 0.1 (Debian 12) hands over whole strings.
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
#define NUMINO_VTERM_FRAGMENTS 1
#else
#define NUMINO_VTERM_FRAGMENTS 0
#endif

namespace emulator {
namespace {

// A wide character's second column holds this marker in libvterm.
constexpr std::uint32_t kWideContinuation = 0xFFFFFFFF;

// The default test comes first because a default colour still carries an ordinary index or RGB
// value in libvterm. rgb is written only for a direct colour and otherwise keeps the caller's 0,
// so two cells with equal colours also compare equal field by field.
void ReadColour(const VTermColor& colour, bool is_default, int& index, std::uint32_t& rgb) {
  if (is_default) {
    index = kDefaultColour;
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    index = colour.indexed.idx;
  } else {
    index = kRgbColour;
    rgb = (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
          colour.rgb.blue;
  }
}

}  // namespace

// Picks the length by code point range, with six payload bits in each trailing byte: U+2588
// becomes E2 96 88. Nothing is validated, so c has to be a Unicode scalar value.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  std::string glyph;
  AppendUtf8(glyph, cell.ch);
  // The '0' fill stays set for the colours below, so 0x0000AA prints as #0000AA, while setw lasts
  // for one number only.
  out << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
      << static_cast<std::uint32_t>(cell.ch) << std::dec << " '" << glyph << "' fg " << cell.fg;
  if (cell.fg == kRgbColour) out << " #" << std::hex << std::setw(6) << cell.fg_rgb << std::dec;
  out << " bg " << cell.bg;
  if (cell.bg == kRgbColour) out << " #" << std::hex << std::setw(6) << cell.bg_rgb << std::dec;
  if (cell.bold) out << " bold";
  if (cell.blink) out << " blink";
  if (cell.reverse) out << " reverse";
  if (cell.underline) out << " underline";
  return out << std::setfill(' ');
}

struct ScreenEvents {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto& s = *static_cast<Screen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: s.cursor_visible_ = value->boolean; break;
      case VTERM_PROP_CURSORBLINK: s.cursor_blink_ = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE: s.cursor_shape_ = value->number; break;
      case VTERM_PROP_ALTSCREEN: s.alt_screen_ = value->boolean; break;
      case VTERM_PROP_TITLE: SetTitle(s, *value); break;
      default: break;
    }
    return 1;
  }
  static void SetTitle(Screen& s, const VTermValue& value) {
#if NUMINO_VTERM_FRAGMENTS
    // The first fragment drops the old title and later ones append, so "ab" then "cd" gives
    // "abcd". The length is needed because a fragment need not end in a null.
    if (value.string.initial) s.title_.clear();
    if (value.string.str != nullptr) s.title_.append(value.string.str, value.string.len);
#else
    s.title_ = value.string != nullptr ? value.string : "";
#endif
  }
  static int Bell(void* user) {
    ++static_cast<Screen*>(user)->bells_;
    return 1;
  }
  // libvterm keeps a pointer to this table, so it needs static storage.
  static constexpr VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &SetTermProp,
      .bell = &Bell,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
#if NUMINO_VTERM_FRAGMENTS
      .sb_clear = nullptr,
#endif
  };
};

Screen::Screen(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset below, so that the modes the reset announces reach the fields. libvterm
  // keeps the this pointer, so a Screen has to stay at its address, which the deleted copy
  // operations ensure.
  vterm_screen_set_callbacks(screen_, &ScreenEvents::kCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);  // libvterm crashes on input before a reset
}

// Frees the screen layer as well; screen_ is not owned separately.
Screen::~Screen() { vterm_free(vt_); }

void Screen::Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string Screen::TakeReplies() {
  std::string replies;
  std::array<char, 256> chunk{};
  while (std::size_t n = vterm_output_read(vt_, chunk.data(), chunk.size()))
    replies.append(chunk.data(), n);
  return replies;
}

void Screen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

void Screen::CheckPosition(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_)
    throw std::out_of_range("row " + std::to_string(row) + " column " + std::to_string(col) +
                            " is off the " + std::to_string(rows_) + "x" + std::to_string(cols_) +
                            " screen");
}

Cell Screen::At(int row, int col) const {
  CheckPosition(row, col);
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  Cell result;
  // An erased cell and the second column of a wide character both keep the default space.
  // Combining marks after the first code point are left out here, unlike in RowFrom.
  if (cell.chars[0] != 0 && cell.chars[0] != kWideContinuation)
    result.ch = static_cast<char32_t>(cell.chars[0]);
  ReadColour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), result.fg, result.fg_rgb);
  ReadColour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), result.bg, result.bg_rgb);
  result.bold = cell.attrs.bold;
  result.blink = cell.attrs.blink;
  result.reverse = cell.attrs.reverse;
  result.underline = cell.attrs.underline != VTERM_UNDERLINE_OFF;
  return result;
}

std::string Screen::RowFrom(int row, int col) const {
  CheckPosition(row, col);
  std::string text;
  for (int c = col; c <= cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
    // Skipped rather than shown as a space, so a wide character appears once and the text can hold
    // fewer characters than the row has columns.
    if (cell.chars[0] == kWideContinuation) continue;
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (std::size_t i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      AppendUtf8(text, cell.chars[i]);
  }
  return text;
}

// Reads the state layer, where the pen lives, instead of a cell. ch keeps its default space, so a
// pen can be compared with a plain Cell.
Cell Screen::Pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  auto attr = [state](VTermAttr which) {
    VTermValue value{};
    vterm_state_get_penattr(state, which, &value);
    return value;
  };
  Cell pen;
  const VTermColor fg = attr(VTERM_ATTR_FOREGROUND).color;
  const VTermColor bg = attr(VTERM_ATTR_BACKGROUND).color;
  ReadColour(fg, VTERM_COLOR_IS_DEFAULT_FG(&fg), pen.fg, pen.fg_rgb);
  ReadColour(bg, VTERM_COLOR_IS_DEFAULT_BG(&bg), pen.bg, pen.bg_rgb);
  pen.bold = attr(VTERM_ATTR_BOLD).boolean;
  pen.blink = attr(VTERM_ATTR_BLINK).boolean;
  pen.reverse = attr(VTERM_ATTR_REVERSE).boolean;
  pen.underline = attr(VTERM_ATTR_UNDERLINE).number != VTERM_UNDERLINE_OFF;
  return pen;
}

int Screen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Screen::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace emulator
