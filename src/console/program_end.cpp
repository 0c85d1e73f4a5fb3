#include "console/program_end.hpp"

#include <cstddef>
#include <string_view>

#include "console/error_codes.hpp"

namespace console {

namespace {

constexpr std::string_view kModuleName = "NUMINO  ";

std::uint32_t Fnv1a(std::string_view text, std::uint32_t hash = 2166136261u) {
  for (const char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Four uppercase hexadecimal digits.
std::string Hex4(std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text(4, '0');
  for (std::size_t i = 4; i-- > 0; value = static_cast<std::uint16_t>(value >> 4)) {
    text[i] = kDigits[value & 0xFu];
  }
  return text;
}

}  // namespace

FailureLocation LocationOf(const std::source_location& where) {
  // The file's base name, not its path, so the numbers do not depend on where the
  // program was built.
  const std::string site = std::string(BaseName(where.file_name())) + ':' +
                           std::to_string(where.line()) + ':' + std::to_string(where.column());
  const std::uint32_t hash = Fnv1a(site);
  return {static_cast<std::uint16_t>(hash >> 16), static_cast<std::uint16_t>(hash & 0xFFFF)};
}

std::string ErrorReportText(int code, FailureLocation where) {
  return std::string(ErrorMessage(code)) + " in module " + std::string(kModuleName) +
         " at address " + Hex4(where.segment) + ":" + Hex4(where.offset);
}

ProgramEnding::ProgramEnding(TextScreen& screen, Keyboard& keyboard, pc::Wait& wait,
                             bool pause_allowed, std::chrono::milliseconds pause_delay)
    : screen_(screen),
      keyboard_(keyboard),
      wait_(wait),
      pause_allowed_(pause_allowed),
      pause_delay_(pause_delay) {}

void ProgramEnding::End() {
  Close();
  throw ProgramEnd{0};
}

void ProgramEnding::Error(int code, FailureLocation where) {
  screen_.ConsoleWrite("\r\n" + ErrorReportText(code, where) + "\r\n");
  Close();
  Pause();
  throw ProgramEnd{0};
}

// The keys typed before the break are discarded by the pause, after its short wait.
void ProgramEnding::Break() {
  screen_.ConsoleWrite("*Break*");
  Close();
  Pause();
  throw ProgramEnd{0};
}

void ProgramEnding::OutputLost() {
  Close();
  throw ProgramEnd{1};
}

// Dispatch closed, the closing steps run, the cursor mark shown again. An end that
// begins while another one is under way (a failing closing step) does not run them twice.
void ProgramEnding::Close() {
  keyboard_.CloseDispatch();
  if (!ending_) {
    ending_ = true;
    if (hooks_.close) hooks_.close();
  }
  screen_.ShowCursor(true);
}

void ProgramEnding::Pause() {
  if (!pause_allowed_) return;
  screen_.ConsoleWrite("\r\nHit any key to return to system");
  if (hooks_.present) hooks_.present();
  // Keys typed before the question was visible must not answer it.
  wait_.Sleep(pause_delay_);
  keyboard_.DiscardTypeAhead();
  keyboard_.WaitAnyKey();
  screen_.ConsoleWrite("\r\n");
}

}  // namespace console
