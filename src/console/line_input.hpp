#pragma once
// Prompted line input: the prompt, the line editor, the answer parser and
// "Redo from start"; and the text comparison the caller tests the answer with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_supply.hpp"
#include "console/text_screen.hpp"

namespace console {

// Thrown when the user breaks off the input (Ctrl+C, Ctrl+Break), after the cursor
// was put at the end of the typed line. The caller ends the program with "*Break*".
struct BreakRequested {};

struct PromptRequest {
  std::string_view prompt;
  bool no_question_mark = false;  // no "? " after the prompt
  bool stay_on_line = false;      // no line end after Enter
  int text_targets = 1;           // how many comma-separated texts the line must hold
};

// Asks until a line parses; returns one text per target.
std::vector<std::string> PromptedInput(TextScreen& screen, KeySupply& keys,
                                       const PromptRequest& request);

// Parses a typed line into `targets` texts, or nothing when the line must be refused.
std::optional<std::vector<std::string>> ParseTextTargets(std::string_view line, int targets);

// One line being edited; fed one key at a time. Draws on the screen as it goes.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  static constexpr std::size_t kPoolSize = 16;
  enum class Outcome { kContinue, kDone, kBreak };

  // Starts an empty line at the screen cursor, in overwrite mode.
  LineEditor(TextScreen& screen, KeySupply& keys);
  // `more_waiting`: another key is already waiting (typed characters then stay in the pool).
  Outcome Feed(KeyCode key, bool more_waiting);

  const std::string& line() const { return line_; }
  std::size_t cursor() const { return cursor_; }
  bool insert() const { return insert_; }

 private:
  // The key table and its actions (line_input.cpp); nested so that they reach the state.
  struct Actions;
  struct ScreenSpot {
    int row;
    int col;  // 1..81: 81 is past the right edge of `row`
  };

  void DrawPool();
  // Shows positions first..end of the line, blanks those up to old_length that the
  // line no longer has, and puts the screen cursor back at the cursor.
  void Redraw(std::size_t first, std::size_t old_length);
  void DrawAt(std::size_t position, std::uint8_t ch);
  void PlaceCursor();
  ScreenSpot SpotOf(std::size_t position) const;
  void FollowScrolls();
  void ShowWaitingCursor();

  TextScreen& screen_;
  KeySupply& keys_;
  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  std::string pool_;  // typed, not yet in the line; at most kPoolSize
  // Where position 0 lies: columns before it on its first stretch of 80 (0..80; 80 when
  // the prompt ended past the right edge, so the line begins on the next row).
  int start_offset_ = 0;
  // Screen row of each stretch of 80 columns the line has reached; 0 once the
  // print window has scrolled it away. Row 25 below the window does not move.
  std::vector<int> stretch_rows_;
  std::uint64_t scrolls_seen_ = 0;
};

}  // namespace console
