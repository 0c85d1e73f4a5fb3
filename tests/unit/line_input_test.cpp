/*
 * Checks an interactive line editor, the parser that splits a finished line into values, and the
 * prompt loop that joins the two. Key scripts go through LineEditor::Feed against a real
 * TextScreen, and the tests compare line text, cursor, insert flag and outcome with the cells that
 * were drawn. Feed's second argument says whether another key is waiting, which decides if typed
 * characters stay pooled or enter the line at once. The editor takes its starting place from the
 * screen's cursor, so the cursor has to be set before an editor is built. The last group runs
 * PromptedInput as a whole and also captures the echo and plain callbacks, whose text differs from
 * what the cells show.
 */
#include "console/line_input.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/error_codes.hpp"
#include "screen_rows.hpp"

namespace console {
namespace {

using Outcome = LineEditor::Outcome;
using Keys = std::vector<KeyCode>;
using pc::MakeCode;

// A keyboard that hands out a script; its end is the end of a redirected input.
class ScriptedKeys : public KeySupply {
 public:
  // The default empty script serves tests that hand keys straight to the editor and need the
  // keyboard just to count bells.
  explicit ScriptedKeys(const Keys& keys = {}) : keys_(keys.begin(), keys.end()) {}
  KeyCode WaitKey() override {
    // Throwing when the script runs out keeps a script without Enter from blocking the run;
    // EndOfRedirectedInputFails expects this very error code to come through PromptedInput.
    if (keys_.empty()) throw ServiceFailure{ErrorCode::kInputPastEndOfFile};
    const KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // True until the last scripted key is taken, so a whole script looks like type-ahead to code
  // that asks.
  bool KeyWaiting() override { return !keys_.empty(); }
  void Bell() override { ++bells; }

  // Running total since construction; tests compare it with an exact count, so a second beep for
  // one key fails them.
  int bells = 0;

 private:
  std::deque<KeyCode> keys_;
};

// The cast goes through an unsigned byte because char may be signed: char(200) would otherwise be
// negative and not fit the code.
KeyCode Char(char c) { return {static_cast<std::uint8_t>(c), BiosScan::kNone}; }
// A control code is the key's ASCII value less 64, the value of '@': 'M' is 77 and gives 13, '['
// is 91 and gives 27. The argument must therefore lie between '@' and '_'.
KeyCode Ctrl(char key) { return {static_cast<std::uint8_t>(key - '@'), BiosScan::kNone}; }
// Character 0 marks a key without a character; the scan code alone tells such keys apart.
KeyCode Ext(BiosScan scan) { return {0, scan}; }
// Alt with a key that has no code of its own reports the key's make code.
KeyCode Alt(pc::MakeCode key) { return {0, AsBiosScan(key)}; }

const KeyCode kEnter = Ctrl('M');
const KeyCode kBackspace = Ctrl('H');
const KeyCode kTab = Ctrl('I');
const KeyCode kEsc = Ctrl('[');
const KeyCode kLeft = Ext(BiosScan::kLeft);
const KeyCode kRight = Ext(BiosScan::kRight);
const KeyCode kHome = Ext(BiosScan::kHome);
const KeyCode kEnd = Ext(BiosScan::kEnd);
const KeyCode kIns = Ext(BiosScan::kIns);
const KeyCode kDel = Ext(BiosScan::kDel);
const KeyCode kCtrlLeft = Ext(BiosScan::kCtrlLeft);
const KeyCode kCtrlRight = Ext(BiosScan::kCtrlRight);
const KeyCode kCtrlEnd = Ext(BiosScan::kCtrlEnd);

// Converts byte by byte, so a control byte in the text becomes the matching control key: a tab
// here equals kTab.
Keys Typed(std::string_view text) {
  Keys keys;
  for (const char c : text) keys.push_back(Char(c));
  return keys;
}

// Lets a script be written as typed text mixed with editing keys. A bare brace list cannot be an
// operand, which is why the tests spell out Keys{kHome}. The left side is taken by value and
// extended, leaving the caller's vector alone.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
// erased and the result is empty. Trailing blanks are lost; checks that depend on exact columns
// use RowText.
std::string TrimmedRow(const TextScreen& screen, int row) {
  std::string text = RowText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Writes text into the cells, as earlier output would have left it.
void Paint(TextScreen& screen, int row, int col, std::string_view text) {
  // Moves the screen's cursor and leaves it behind the text, so a test must set its own starting
  // place afterwards.
  screen.SetCursor(row, col);
  for (const char c : text) screen.PutChar(static_cast<std::uint8_t>(c));
}

// --- Parsing the answer ---

struct ParseCase {
  // Becomes the last part of the gtest name, so it has to be unique within the table and made of
  // letters, digits or underscores.
  const char* name;
  std::string line;
  // How many values the line must supply; both fewer and more are refused.
  int targets;
  std::optional<std::vector<std::string>> values;  // nothing: refused
};

// Found by gtest through argument-dependent lookup. PrintToString escapes control characters, so a
// case with a tab or line feed stays readable in a failure report.
void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << c.name << ": " << testing::PrintToString(c.line);
}

class ParseTextTargetsTest : public testing::TestWithParam<ParseCase> {};

// Comparing optionals keeps refusal apart from an accepted empty answer: an empty optional is not
// equal to a vector holding one empty string.
TEST_P(ParseTextTargetsTest, GivesTheTextsOrRefuses) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(ParseTextTargets(c.line, c.targets), c.values);
}

// Default construction leaves the optional empty, which is the refused result.
const std::optional<std::vector<std::string>> kRefused;

// The rules the table pins down: spaces around an unquoted value go, but a trailing tab stays,
// while a leading tab or line feed is skipped. Quotes keep blanks and commas, and an unclosed
// quote runs to the end of the line. After a closing quote, blanks may come before a comma or the
// end, but other text refuses the line. The number of targets decides what a comma means: "Y,"
// gives "Y" and an empty text for two targets, yet is refused for one.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTextTargetsTest,
    testing::Values(ParseCase{"Letter", "Y", 1, {{"Y"}}},
                    ParseCase{"SpacesAroundAreDropped", "  y  ", 1, {{"y"}}},
                    ParseCase{"SpacesOnlyGiveEmpty", "   ", 1, {{""}}},
                    ParseCase{"EmptyLine", "", 1, {{""}}},
                    ParseCase{"QuotedKeepsSpaces", "\" Y\"", 1, {{" Y"}}},
                    ParseCase{"QuotedThenBlanks", "\" y \"  ", 1, {{" y "}}},
                    ParseCase{"EmptyQuotes", "\"\"", 1, {{""}}},
                    ParseCase{"UnclosedQuoteRunsToEnd", "\"Y", 1, {{"Y"}}},
                    ParseCase{"UnclosedQuoteKeepsComma", "\"Y, N ", 1, {{"Y, N "}}},
                    ParseCase{"Word", "YES", 1, {{"YES"}}},
                    ParseCase{"InnerSpacesStay", "A  B ", 1, {{"A  B"}}},
                    ParseCase{"TrailingTabStays", "Y\t", 1, {{"Y\t"}}},
                    ParseCase{"SpaceBeforeTrailingTabStays", "Y \t ", 1, {{"Y \t"}}},
                    ParseCase{"LeadingTabSkipped", "\tY", 1, {{"Y"}}},
                    ParseCase{"LeadingLineFeedSkipped", "\n Y", 1, {{"Y"}}},
                    ParseCase{"HighCodesKept", "\xE9t\xE9", 1, {{"\xE9t\xE9"}}},
                    ParseCase{"CommaAfterLastTargetRefused", "Y,N", 1, kRefused},
                    ParseCase{"TrailingCommaRefused", "Y,", 1, kRefused},
                    ParseCase{"LoneCommaRefused", ",", 1, kRefused},
                    ParseCase{"TextAfterClosingQuoteRefused", "\"Y\"N", 1, kRefused},
                    ParseCase{"TwoTargets", "A, B", 2, {{"A", "B"}}},
                    ParseCase{"TwoTargetsSecondEmpty", "Y,", 2, {{"Y", ""}}},
                    ParseCase{"QuotedCommaIsText", "\"A,B\" ,C", 2, {{"A,B", "C"}}},
                    ParseCase{"TooFewValuesRefused", "A", 2, kRefused},
                    ParseCase{"QuotedThenNoCommaRefused", "\"A\" B", 2, kRefused}),
    [](const auto& test) { return std::string(test.param.name); });

// --- The editor's keys ---

struct KeyCase {
  const char* name;
  // Fed in order to a new editor, so a case has to build its own starting line and cursor.
  Keys keys;
  std::string line;
  // Index into the line counted from 0; a value equal to the line's length means the cursor stands
  // behind the last character.
  std::size_t cursor;
  // Expected state after the last key; a new editor starts in overwrite mode, so false is also the
  // starting value.
  bool insert;
  Outcome outcome = Outcome::kContinue;  // of the last key
};

// Reports a case by name; gtest would otherwise print the struct as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class LineEditorKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(LineEditorKeyTest, EditsTheLine) {
  const KeyCase& c = GetParam();
  TextScreen screen;
  ScriptedKeys keys;
  LineEditor editor(screen, keys);
  // Overwritten by every Feed, so just the last key's outcome is compared.
  Outcome outcome = Outcome::kContinue;
  // Passing false says that no key waits, so typed characters enter the line at once and are not
  // held in the pool.
  for (const KeyCode key : c.keys) outcome = editor.Feed(key, false);
  EXPECT_EQ(editor.line(), c.line);
  EXPECT_EQ(editor.cursor(), c.cursor);
  EXPECT_EQ(editor.insert(), c.insert);
  EXPECT_EQ(outcome, c.outcome);
  // A case that beeps does not belong in this table; beeping keys are covered by ExpectInert and
  // the limit tests.
  EXPECT_EQ(keys.bells, 0);
  // What the editor holds is what the screen shows.
  EXPECT_EQ(RowText(screen, 1).substr(0, c.line.size()), c.line);
}

// What a Tab adds when the cursor stands on a tab stop, since the stops are 8 characters apart.
const std::string kSpaces8(8, ' ');

// Typing, Tab, Backspace, Del and Ctrl+T keep insert mode; cursor movement, Ctrl+End, Esc, Enter
// and Ctrl+J clear it. Word left first skips non-word characters, then the word: in "ab  cd!!" it
// goes from 8 over "!!" to 6 and over "cd" to 4. Word right skips the word, then the gap.
// WordEdgesOfTheRanges puts the characters next to '0', '9', 'A', 'Z', 'a' and 'z' between them,
// so five jumps stop at 2, 4, 6, 8 and 10.
INSTANTIATE_TEST_SUITE_P(
    KeyTable, LineEditorKeyTest,
    testing::Values(
        KeyCase{"Printable", Typed("Ab1 ~"), "Ab1 ~", 5, false},
        KeyCase{"HighCodes",
                {Char(char(200)), Char(char(255)), Char(char(128))},
                "\xC8\xFF\x80",
                3,
                false},
        KeyCase{"ControlCodesAsSymbols",
                {Ctrl('A'), Ctrl('D'), Ctrl('O'), Ctrl('P'), Ctrl('Q'), Ctrl('S'), Ctrl('V'),
                 Ctrl('W'), Ctrl('X'), Ctrl('Y'), Ctrl('Z')},
                "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A",
                11,
                false},
        KeyCase{"TypingKeepsInsert", Keys{kIns} + Typed("AB"), "AB", 2, true},
        KeyCase{"OverwriteReplaces", Typed("ABC") + Keys{kHome} + Typed("X"), "XBC", 1, false},
        KeyCase{"OverwriteExtendsAtEnd", Typed("AB") + Keys{kLeft} + Typed("XYZ"), "AXYZ", 4,
                false},
        KeyCase{"InsertMovesRestRight", Typed("ABC") + Keys{kHome, kIns} + Typed("X"), "XABC", 1,
                true},
        KeyCase{"EnterEndsWhereverCursorIs", Typed("AB") + Keys{kHome, kIns, kEnter}, "AB", 0,
                false, Outcome::kDone},
        KeyCase{"BackspaceRemovesLeft", Typed("ABC") + Keys{kLeft, kBackspace}, "AC", 1, false},
        KeyCase{"BackspaceAtZeroRemovesUnderCursor", Typed("AB") + Keys{kHome, kBackspace}, "B", 0,
                false},
        KeyCase{"BackspaceOnEmptyLine", Keys{kBackspace}, "", 0, false},
        KeyCase{"BackspaceKeepsInsert", Keys{kIns} + Typed("AB") + Keys{kBackspace}, "A", 1, true},
        KeyCase{"DelRemovesUnderCursor", Typed("ABC") + Keys{kLeft, kLeft, kDel}, "AC", 1, false},
        KeyCase{"DelAtEndDoesNothing", Typed("AB") + Keys{kDel}, "AB", 2, false},
        KeyCase{"DelKeepsInsert", Typed("AB") + Keys{kHome, kIns, kDel}, "B", 0, true},
        KeyCase{"Left", Typed("AB") + Keys{kLeft}, "AB", 1, false},
        KeyCase{"CtrlBracketIsLeft", Typed("AB") + Keys{Ctrl(']')}, "AB", 1, false},
        KeyCase{"LeftAtZeroStays", Typed("A") + Keys{kHome, kLeft}, "A", 0, false},
        KeyCase{"LeftClearsInsert", Typed("AB") + Keys{kIns, kLeft}, "AB", 1, false},
        KeyCase{"Right", Typed("AB") + Keys{kHome, kRight}, "AB", 1, false},
        KeyCase{"CtrlBackslashIsRight", Typed("AB") + Keys{kHome, Ctrl('\\')}, "AB", 1, false},
        KeyCase{"RightAtEndAddsSpace", Typed("Y") + Keys{kRight}, "Y ", 2, false},
        KeyCase{"RightClearsInsert", Keys{kIns} + Typed("Y") + Keys{kRight}, "Y ", 2, false},
        KeyCase{"Home", Typed("ABC") + Keys{kHome}, "ABC", 0, false},
        KeyCase{"CtrlKIsHome", Typed("ABC") + Keys{Ctrl('K')}, "ABC", 0, false},
        KeyCase{"HomeClearsInsert", Typed("ABC") + Keys{kIns, kHome}, "ABC", 0, false},
        KeyCase{"End", Typed("ABC") + Keys{kHome, kEnd}, "ABC", 3, false},
        KeyCase{"CtrlNIsEnd", Typed("ABC") + Keys{kHome, Ctrl('N')}, "ABC", 3, false},
        KeyCase{"EndClearsInsert", Typed("ABC") + Keys{kLeft, kIns, kEnd}, "ABC", 3, false},
        KeyCase{"WordLeftSkipsGapThenWord", Typed("ab  cd!!") + Keys{kCtrlLeft}, "ab  cd!!", 4,
                false},
        KeyCase{"WordLeftFromInsideWord", Typed("abc def") + Keys{kLeft, kLeft, kCtrlLeft},
                "abc def", 4, false},
        KeyCase{"WordLeftTwiceToStart", Typed("ab, cd") + Keys{kCtrlLeft, kCtrlLeft}, "ab, cd", 0,
                false},
        KeyCase{"CtrlBIsWordLeft", Typed("ab cd") + Keys{Ctrl('B')}, "ab cd", 3, false},
        KeyCase{"WordLeftClearsInsert", Typed("ab cd") + Keys{kIns, kCtrlLeft}, "ab cd", 3, false},
        KeyCase{"WordRightSkipsWordThenGap", Typed("ab, cd") + Keys{kHome, kRight, kCtrlRight},
                "ab, cd", 4, false},
        KeyCase{"WordRightFromGap", Typed("  ab") + Keys{kHome, kCtrlRight}, "  ab", 2, false},
        KeyCase{"WordRightTwiceToEnd", Typed("ab cd") + Keys{kHome, kCtrlRight, kCtrlRight},
                "ab cd", 5, false},
        KeyCase{"CtrlFIsWordRight", Typed("ab cd") + Keys{kHome, Ctrl('F')}, "ab cd", 3, false},
        KeyCase{"WordRightClearsInsert", Typed("ab cd") + Keys{kHome, kIns, kCtrlRight}, "ab cd", 3,
                false},
        // Word characters are the digits and the letters A-Z and a-z, nothing else.
        KeyCase{"WordRightStopsAtNonWordCharacters", Typed("a_9Z@q") + Keys{kHome, kCtrlRight},
                "a_9Z@q", 2, false},
        KeyCase{"WordLeftStopsAtNonWordCharacters", Typed("q@9Z_a") + Keys{kCtrlLeft}, "q@9Z_a", 5,
                false},
        KeyCase{"WordEdgesOfTheRanges",
                Typed("0/9:A@Z[a`z{") +
                    Keys{kHome, kCtrlRight, kCtrlRight, kCtrlRight, kCtrlRight, kCtrlRight},
                "0/9:A@Z[a`z{", 10, false},
        KeyCase{"CtrlEndErasesToEnd", Typed("ABCD") + Keys{kLeft, kLeft, kCtrlEnd}, "AB", 2, false},
        KeyCase{"CtrlEIsCtrlEnd", Typed("ABCD") + Keys{kLeft, Ctrl('E')}, "ABC", 3, false},
        KeyCase{"CtrlEndClearsInsert", Typed("ABCD") + Keys{kLeft, kIns, kCtrlEnd}, "ABC", 3,
                false},
        KeyCase{"EscEmptiesLine", Typed("ABC") + Keys{kLeft, kEsc}, "", 0, false},
        KeyCase{"CtrlUIsEsc", Typed("ABC") + Keys{Ctrl('U')}, "", 0, false},
        KeyCase{"EscClearsInsert", Keys{kIns} + Typed("A") + Keys{kEsc}, "", 0, false},
        KeyCase{"TabOnEmptyLine", Keys{kTab}, kSpaces8, 8, false},
        KeyCase{"TabToNextStop", Typed("ABC") + Keys{kTab}, "ABC     ", 8, false},
        KeyCase{"TabAtStopGivesEight", Typed("ABCDEFGH") + Keys{kTab}, "ABCDEFGH" + kSpaces8, 16,
                false},
        KeyCase{"TabOverwrites", Typed("ABCDEFGHIJ") + Keys{kHome, kRight, kRight, kRight, kTab},
                "ABC     IJ", 8, false},
        KeyCase{"TabInsertsAndKeepsInsert", Typed("AB") + Keys{kHome, kIns, kTab}, kSpaces8 + "AB",
                8, true},
        KeyCase{"InsTurnsOver", Keys{kIns}, "", 0, true},
        KeyCase{"InsTwice", Keys{kIns, kIns}, "", 0, false},
        KeyCase{"CtrlRIsIns", Keys{Ctrl('R')}, "", 0, true},
        KeyCase{"CtrlCMovesToEndAndBreaks", Typed("AB") + Keys{kHome, Ctrl('C')}, "AB", 2, false,
                Outcome::kBreak},
        KeyCase{"CtrlBreakBreaks", Typed("AB") + Keys{kLeft, kBreakCode}, "AB", 2, false,
                Outcome::kBreak},
        KeyCase{"CtrlJDoesNothingButClearInsert", Keys{kIns} + Typed("AB") + Keys{Ctrl('J')}, "AB",
                2, false},
        KeyCase{"CtrlTKeepsInsert", Keys{kIns} + Typed("A") + Keys{Ctrl('T')}, "A", 1, true}),
    [](const auto& test) { return std::string(test.param.name); });

// Keys that leave the line, the flag and the screen alone, with or without a beep.
void ExpectInert(KeyCode key, int bells) {
  TextScreen screen;
  ScriptedKeys keys;
  LineEditor editor(screen, keys);
  // Leaves "AB" with the cursor at 1 and insert on, so a key that moved, typed or cleared the flag
  // would show. Ins appears twice because Left clears the mode that the first one set.
  for (const KeyCode k : Keys{kIns} + Typed("AB") + Keys{kLeft, kIns}) editor.Feed(k, false);
  // The whole row is kept, not just the two letters, so anything drawn behind the line is noticed
  // too.
  const std::string row_before = RowText(screen, 1);
  EXPECT_EQ(editor.Feed(key, false), Outcome::kContinue);
  EXPECT_EQ(editor.line(), "AB");
  EXPECT_EQ(editor.cursor(), 1u);
  EXPECT_TRUE(editor.insert());
  EXPECT_EQ(RowText(screen, 1), row_before);
  // The keyboard is new for each call and the set-up keys do not beep, so the count belongs to the
  // key under test.
  EXPECT_EQ(keys.bells, bells);
}

TEST(LineEditorTest, BeepingKeysBeepOnce) {
  // Shift, Ctrl and Alt with a function key beep, while the plain function keys stand in the
  // silent list below.
  const Keys beeping = {Ext(BiosScan::kUp),
                        Ext(BiosScan::kDown),
                        Ext(BiosScan::kPgUp),
                        Ext(BiosScan::kPgDn),
                        Ext(BiosScan::kCtrlHome),
                        Ext(BiosScan::kCtrlPgUp),
                        Ext(BiosScan::kCtrlPgDn),
                        Ext(BiosScan::kCtrlPrtSc),
                        Ext(BiosScan::kShiftTab),
                        Ext(BiosScan::kAltQ),
                        Ext(BiosScan::kAltP),
                        Ext(BiosScan::kAltA),
                        Ext(BiosScan::kAltL),
                        Ext(BiosScan::kAltZ),
                        Ext(BiosScan::kAltM),
                        Ext(BiosScan::kAlt1),
                        Ext(BiosScan::kAlt1 + 5),
                        Ext(BiosScan::kAltEquals),  // Alt+6
                        Ext(BiosScan::kShiftF1),
                        Ext(BiosScan::kCtrlF1),
                        Ext(BiosScan::kAltF1),
                        Ext(BiosScan::kAltF10),
                        Ext(BiosScan::kShiftF11),
                        Ext(BiosScan::kCtrlF11),
                        Ext(BiosScan::kAltF12),
                        Ctrl('G'),
                        Ctrl('L'),
                        Ext(BiosScan::kCtrl2),
                        Ctrl('^'),
                        Ctrl('_')};
  for (const KeyCode key : beeping) {
    // int{} makes the stream print numbers; an 8-bit code would come out as a character.
    SCOPED_TRACE(testing::Message() << "ch " << int{key.ch} << " scan " << int{Byte(key.scan)});
    ExpectInert(key, 1);
  }
}

TEST(LineEditorTest, FunctionKeysAndUnnamedKeysAreSilent) {
  // Silent here still means inert: ExpectInert demands the same unchanged line, cursor, flag and
  // row as for the beeping keys, and differs just in expecting 0 bells.
  const Keys silent = {
      Ext(BiosScan::kF1),        Ext(BiosScan::kF1 + 4), Ext(BiosScan::kF10),
      Ext(BiosScan::kF11),       Ext(BiosScan::kF12),    Alt(MakeCode::kBackspace),
      Alt(MakeCode::kEnter),     Alt(MakeCode::kEsc),    Alt(MakeCode::kLeftBracket),
      Alt(MakeCode::kSemicolon), Alt(MakeCode::kComma),  Ext(BiosScan::kCtrlUp),
      Ext(BiosScan::kCtrlTab),   Ext(BiosScan::kAltTab), Ext(static_cast<BiosScan>(200))};
  for (const KeyCode key : silent) {
    // The scan code is enough to identify a case, as all these keys have character 0.
    SCOPED_TRACE(testing::Message() << "scan " << int{Byte(key.scan)});
    ExpectInert(key, 0);
  }
}

TEST(LineEditorTest, CtrlTTurnsOverTheFunctionKeyLineWithoutDrawing) {
  TextScreen screen;
  ScriptedKeys keys;
  LineEditor editor(screen, keys);
  // Taken before the first Ctrl+T: the key flips a flag on the screen, and row 25 must keep its
  // cells even while that flag is on.
  const std::string row25 = RowText(screen, 25);
  editor.Feed(Ctrl('T'), false);
  EXPECT_TRUE(screen.function_key_line());
  EXPECT_EQ(RowText(screen, 25), row25);
  editor.Feed(Ctrl('T'), false);
  EXPECT_FALSE(screen.function_key_line());
}

// --- The 255-character limit ---

class LineLimitTest : public testing::Test {
 protected:
  // Leaving out more_waiting sends each character into the line by itself; true keeps typed
  // characters in the pool, which the pool limit test needs.
  void Feed(const Keys& sequence, bool more_waiting = false) {
    for (const KeyCode key : sequence) editor.Feed(key, more_waiting);
  }
  // Types the characters one at a time in overwrite mode, so it gives the stated length on a line
  // that is still empty.
  void FillTo(std::size_t length) { Feed(Typed(std::string(length, 'a'))); }

  TextScreen screen;
  ScriptedKeys keys;
  // Has to be declared after screen and keys: members are built in declaration order, and the
  // editor is constructed from both.
  LineEditor editor{screen, keys};
};

TEST_F(LineLimitTest, FullLineRefusesMoreWithABeepEach) {
  FillTo(LineEditor::kMaxLength);
  const std::string full = editor.line();
  // One row per way of making a full line longer; cursor is where the refused key must leave it.
  const struct {
    const char* name;
    Keys keys;
    std::size_t cursor;
  } refused[] = {
      {"character at the end", Typed("b"), 255},
      {"Right at the end", {kRight}, 255},
      {"Tab at the end", {kTab}, 255},
      {"character inserted inside", {kHome, kIns, Char('b')}, 0},
      {"Tab inserted inside", {kHome, kIns, kTab}, 0},
  };
  int bells = 0;
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // End comes first so that each case starts behind the last character, wherever the previous
    // one left the cursor.
    Feed(Keys{kEnd} + c.keys);
    EXPECT_EQ(editor.line(), full);
    EXPECT_EQ(editor.cursor(), c.cursor);
    // Raising the expected total by one per case proves that each refusal beeps exactly once.
    EXPECT_EQ(keys.bells, ++bells);
    // Turns insert off again after the inserting cases, so the next case does not inherit the
    // mode.
    if (editor.insert()) Feed({kIns});
  }
}

TEST_F(LineLimitTest, FullLineStillOverwritesAndDeletes) {
  FillTo(LineEditor::kMaxLength);
  // The limit concerns growth, so overwriting goes on: "bc" replaces two letters, Tab writes 6
  // spaces from 2 up to the stop at 8, and 247 of the 255 letters remain.
  Feed(Keys{kHome} + Typed("bc") + Keys{kTab});
  EXPECT_EQ(editor.line(), "bc      " + std::string(247, 'a'));
  Feed({kEnd, kBackspace});
  EXPECT_EQ(editor.line().size(), 254u);
  EXPECT_EQ(keys.bells, 0);
}

TEST_F(LineLimitTest, PoolThatWouldPassTheLimitIsRefusedWholeWithOneBeep) {
  FillTo(250);
  // These five stay in the pool, since another key is said to be waiting.
  Feed(Typed("12345"), true);  // would fit alone
  // The sixth character empties the pool: 250 + 6 = 256 passes the limit by one, so all six are
  // dropped, including the five that had room.
  Feed(Typed("6"), false);
  EXPECT_EQ(editor.line(), std::string(250, 'a'));
  EXPECT_EQ(keys.bells, 1);
  // Typed again one by one, the five reach exactly 255 without a beep, which also shows that the
  // refused pool was emptied and not kept for later.
  Feed(Typed("12345"));
  EXPECT_EQ(editor.line().size(), 255u);
  EXPECT_EQ(keys.bells, 1);
}

TEST_F(LineLimitTest, TabThatWouldPassTheLimitAddsNothing) {
  FillTo(250);  // the next stop is 6 spaces away
  Feed({kTab});
  // The stop after 250 is at 256, one past the limit. Tab does not fill the five free places; it
  // adds all its spaces or none.
  EXPECT_EQ(editor.line(), std::string(250, 'a'));
  EXPECT_EQ(keys.bells, 1);
}

// --- The pool of typed characters ---

TEST(LineEditorPoolTest, WaitingCharactersAreDrawnSixteenAtATime) {
  TextScreen screen;
  // Set before the editor is built, because the line begins at the cursor's place at that moment.
  screen.SetCursor(5, 1);
  ScriptedKeys keys;
  LineEditor editor(screen, keys);
  // A copy of all cells, so drawing anywhere on the screen would be noticed while the pool is
  // filling.
  const auto before = screen.frame().cells;
  const std::string typed = "ABCDEFGHIJKLMNOPQ";  // 17
  // Sixteen characters fill the pool exactly; filling it does not write it out, the next character
  // does.
  for (std::size_t i = 0; i < LineEditor::kPoolSize; ++i) editor.Feed(Char(typed[i]), true);
  EXPECT_EQ(screen.frame().cells, before);
  EXPECT_EQ(editor.line(), "");
  EXPECT_EQ(screen.cursor_col(), 1);

  editor.Feed(Char(typed[16]), true);  // no room: the sixteen go in first
  EXPECT_EQ(editor.line(), typed.substr(0, 16));
  EXPECT_EQ(TrimmedRow(screen, 5), typed.substr(0, 16));
  // Column 17 is 1 + 16: the seventeenth character is in the pool now and not yet on the screen.
  EXPECT_EQ(screen.cursor_col(), 17);

  editor.Feed(kLeft, true);  // another key: the pool goes in before it acts
  EXPECT_EQ(editor.line(), typed);
  EXPECT_EQ(editor.cursor(), 16u);
  EXPECT_EQ(TrimmedRow(screen, 5), typed);
}

TEST(LineEditorPoolTest, PoolIsDrawnWhenNoFurtherKeyWaits) {
  TextScreen screen;
  ScriptedKeys keys;
  LineEditor editor(screen, keys);
  editor.Feed(Char('A'), true);
  editor.Feed(Char('B'), true);
  EXPECT_EQ(TrimmedRow(screen, 1), "");
  // With no further key waiting the pool goes in together with the new character, so the text
  // appears as soon as typing pauses.
  editor.Feed(Char('C'), false);
  EXPECT_EQ(editor.line(), "ABC");
  EXPECT_EQ(TrimmedRow(screen, 1), "ABC");
}

TEST(LineEditorPoolTest, PoolGoesInInsertModeAsOneInsertion) {
  TextScreen screen;
  ScriptedKeys keys;
  LineEditor editor(screen, keys);
  // Leaves the cursor between A and B with insert on.
  for (const KeyCode key : Typed("AB") + Keys{kLeft, kIns}) editor.Feed(key, false);
  for (const KeyCode key : Typed("xyz")) editor.Feed(key, true);
  // The pool has to go in before End acts. If End moved the cursor and cleared insert first, the
  // text would land behind the B and give "ABxyz".
  editor.Feed(kEnd, false);
  EXPECT_EQ(editor.line(), "AxyzB");
  EXPECT_EQ(TrimmedRow(screen, 1), "AxyzB");
}

// --- Drawing ---

class LineEditorScreenTest : public testing::Test {
 protected:
  // Builds a new editor at the given place and destroys the previous one, so an earlier returned
  // reference is no longer valid. Column 81 is allowed and means just past the right edge.
  LineEditor& StartAt(int row, int col) {
    screen.SetCursor(row, col);
    editor.emplace(screen, keys);
    return *editor;
  }
  // Drops the outcomes; tests that need one call the editor directly. StartAt must have run, since
  // the optional is empty until then.
  void Feed(const Keys& sequence) {
    for (const KeyCode key : sequence) editor->Feed(key, false);
  }
  void ExpectCursor(int row, int col) {
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_col(), col);
  }

  TextScreen screen;
  ScriptedKeys keys;
  // Optional because the editor can be built only after the test has placed the cursor.
  std::optional<LineEditor> editor;
};

TEST_F(LineEditorScreenTest, RemovedCharactersAreBlankedAndCursorPutBack) {
  Paint(screen, 5, 1, "NAME? ");
  StartAt(5, 7);
  Feed(Typed("ABCD"));
  EXPECT_EQ(TrimmedRow(screen, 5), "NAME? ABCD");
  ExpectCursor(5, 11);
  // Two steps left put the cursor at index 2, on the C. Backspace removes the B, the rest closes
  // up, and index 1 is column 7 + 1 = 8.
  Feed({kLeft, kLeft, kBackspace});
  EXPECT_EQ(TrimmedRow(screen, 5), "NAME? ACD");
  ExpectCursor(5, 8);
  Feed({kIns, Char('x')});
  EXPECT_EQ(TrimmedRow(screen, 5), "NAME? AxCD");
  Feed({kEsc});
  EXPECT_EQ(TrimmedRow(screen, 5), "NAME?");
  // Esc blanks the answer's cells but not the prompt, and the cursor returns to where the line
  // began.
  ExpectCursor(5, 7);
}

TEST_F(LineEditorScreenTest, LineWrapsAndLeftFromColumnOneGoesUp) {
  StartAt(5, 79);
  // A and B fill columns 79 and 80, and C starts the next row.
  Feed(Typed("ABC"));
  EXPECT_EQ(RowText(screen, 5).substr(78), "AB");
  EXPECT_EQ(TrimmedRow(screen, 6), "C");
  ExpectCursor(6, 2);
  Feed({kLeft});
  ExpectCursor(6, 1);
  Feed({kLeft});
  // Index 1 is the B in column 80, so one step left crosses from column 1 up to the row above.
  ExpectCursor(5, 80);
  Feed({kDel});  // the rest moves back across the row edge
  EXPECT_EQ(RowText(screen, 5).substr(78), "AC");
  EXPECT_EQ(TrimmedRow(screen, 6), "");
}

TEST_F(LineEditorScreenTest, LineEndingAtTheEdgeLeavesCursorPastIt) {
  StartAt(5, 79);
  Feed(Typed("AB"));
  // A line that fills the row exactly leaves the cursor at column 81 without moving to the next
  // row; the frame shows it at 80, the last real column.
  ExpectCursor(5, 81);
  EXPECT_EQ(screen.frame().cursor_col, 80);
  EXPECT_EQ(TrimmedRow(screen, 6), "");
  Feed(Typed("C"));
  EXPECT_EQ(TrimmedRow(screen, 6), "C");
  Feed({kBackspace});
  EXPECT_EQ(TrimmedRow(screen, 6), "");
  // With the C gone the line ends at the edge again, so the cursor goes back to 81 in row 5 and
  // not to column 1 of row 6.
  ExpectCursor(5, 81);
}

TEST_F(LineEditorScreenTest, PromptEndingPastTheEdgeStartsTheLineBelow) {
  StartAt(5, 81);
  Feed(Typed("A"));
  EXPECT_EQ(TrimmedRow(screen, 6), "A");
  Feed({kHome});
  // Home goes to the first character's own cell, which lies a row below the place where the editor
  // started.
  ExpectCursor(6, 1);
  Feed({kEsc});
  EXPECT_EQ(TrimmedRow(screen, 6), "");
  // Once the line is empty there is no character below, so the cursor returns to its starting
  // place past the edge.
  ExpectCursor(5, 81);
}

TEST_F(LineEditorScreenTest, LongLineScrollsTheWindowAndIsFollowed) {
  // Rows above 12 lie outside the window, so "MENU" in row 11 must survive the scrolling.
  screen.SetPrintWindow(12, 25);
  Paint(screen, 11, 1, "MENU");
  Paint(screen, 25, 51, "PROMPT");
  StartAt(25, 57);
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";  // 30: 24 fit on the row
  Feed(Typed(typed));
  EXPECT_EQ(screen.window_scrolls(), 1u);
  EXPECT_EQ(TrimmedRow(screen, 11), "MENU");
  // The scroll carried the prompt and the first 24 characters up from row 25 to row 24.
  EXPECT_EQ(RowText(screen, 24).substr(50), "PROMPT" + typed.substr(0, 24));
  EXPECT_EQ(TrimmedRow(screen, 25), typed.substr(24));
  ExpectCursor(25, 7);
  Feed({kHome});
  // The editor must move its idea of the line's start up with the scroll; with the old row, Home
  // would land in row 25.
  ExpectCursor(24, 57);
  Feed(Typed("Z"));
  EXPECT_EQ(RowText(screen, 24).substr(50), "PROMPTZ" + typed.substr(1, 23));
  // Seven steps back from 30 give index 23, the last one on the upper row: column 57 + 23 = 80.
  Feed({kEnd, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft});
  ExpectCursor(24, 80);
}

TEST_F(LineEditorScreenTest, LineFromRowBelowTheWindowContinuesAtItsBottom) {
  Paint(screen, 24, 1, "OLD");
  StartAt(25, 75);  // the window is rows 1 to 24
  Feed(Typed("ABCDEFGHIJ"));
  // Row 25 is outside the window and does not scroll: six characters fill columns 75 to 80 and
  // stay there.
  EXPECT_EQ(RowText(screen, 25).substr(74), "ABCDEF");
  // The other four go to row 24, the window's bottom, after the window has scrolled up by one and
  // moved "OLD" to row 23.
  EXPECT_EQ(TrimmedRow(screen, 24), "GHIJ");
  EXPECT_EQ(TrimmedRow(screen, 23), "OLD");
  // The line now starts in row 25 and goes on in row 24 above it, so Home and overwriting must
  // still find the first part in the lower row.
  Feed({kHome, Char('Z')});
  EXPECT_EQ(RowText(screen, 25).substr(74), "ZBCDEF");
  Feed({kEnd});
  ExpectCursor(24, 5);
}

TEST_F(LineEditorScreenTest, CursorMarkShowsModeWhileWaitingAndHidesWhenDone) {
  StartAt(5, 1);
  EXPECT_TRUE(screen.frame().cursor_visible);
  // The cursor's shape tells the user the mode: underline for overwriting, half block for
  // inserting.
  EXPECT_EQ(screen.frame().cursor_shape, pc::CursorShape::kUnderline);
  Feed({kIns});
  EXPECT_TRUE(screen.frame().cursor_visible);
  EXPECT_EQ(screen.frame().cursor_shape, pc::CursorShape::kHalfBlock);
  Feed({kEnter});
  EXPECT_FALSE(screen.frame().cursor_visible);
}

TEST_F(LineEditorScreenTest, BreakPutsCursorAfterTheLineAndHidesIt) {
  StartAt(5, 10);
  Feed(Typed("ABC") + Keys{kHome});
  EXPECT_EQ(editor->Feed(Ctrl('C'), false), Outcome::kBreak);
  // Home had put the cursor on the A in column 10; the break moves it behind the C, so later
  // output does not run over the typed text.
  ExpectCursor(5, 13);
  EXPECT_FALSE(screen.frame().cursor_visible);
}

TEST_F(LineEditorScreenTest, EnterDrawsTheRestAndLeavesCursorWhereItWas) {
  std::string echo;
  screen.Connect({.echo = [&](std::uint8_t ch) { echo.push_back(static_cast<char>(ch)); }});
  StartAt(5, 79);
  // Del takes the X out of "AXC" and the inserted B makes it "ABC". Home then puts the cursor at
  // index 0, before Right moves it on to 1.
  Feed(Typed("AXC") + Keys{kLeft, kLeft, kDel, kIns} + Typed("B") + Keys{kHome});
  EXPECT_EQ(echo, "");  // drawing while editing is not screen output
  EXPECT_EQ(editor->Feed(kRight, false), Outcome::kContinue);
  EXPECT_EQ(editor->Feed(kEnter, false), Outcome::kDone);
  EXPECT_EQ(editor->line(), "ABC");
  ExpectCursor(5, 80);
  // At Enter the cursor stands at index 1, so "BC" is sent first and "ABC" after it. The echo thus
  // holds more than the line itself.
  EXPECT_EQ(echo, "BCABC");  // from the cursor, then the whole line
}

// --- The whole service ---

constexpr std::string_view kPrinterQuestion =
    "WOULD YOU LIKE YOUR OUTPUT SENT TO YOUR PRINTER [Y OR N]";

class PromptedInputTest : public testing::Test {
 protected:
  // No test positions the cursor unless it needs another place; the prompts then start in row 12,
  // the top of this window.
  PromptedInputTest() { screen.SetPrintWindow(12, 25); }
  // Replacing keys drops what an earlier script left and sets the bell count back to 0, while the
  // screen keeps its contents.
  std::vector<std::string> Ask(const Keys& script, PromptRequest request) {
    keys = ScriptedKeys(script);
    return PromptedInput(screen, keys, request);
  }
  std::vector<std::string> AskPrinterQuestion(const Keys& script) {
    // The prompt ends in its own bracket, so the question mark and space that would shift the
    // answer by two columns are turned off.
    return Ask(script, {.prompt = kPrinterQuestion, .no_question_mark = true});
  }
  void ExpectCursor(int row, int col) {
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_col(), col);
  }

  TextScreen screen;
  ScriptedKeys keys;
};

TEST_F(PromptedInputTest, PrinterQuestionAnswerStartsInColumn57) {
  // A fatal check, because column 57 below is simply 56 + 1 and means nothing for a prompt of
  // another length.
  ASSERT_EQ(kPrinterQuestion.size(), 56u);
  EXPECT_EQ(AskPrinterQuestion(Typed("Y") + Keys{kEnter}), std::vector<std::string>{"Y"});
  EXPECT_EQ(TrimmedRow(screen, 12), std::string(kPrinterQuestion) + "Y");
  EXPECT_EQ(screen.cell(12, 57).ch, 'Y');
  ExpectCursor(13, 1);
  EXPECT_FALSE(screen.frame().cursor_visible);
}

TEST_F(PromptedInputTest, QuestionMarkAndSpaceFollowThePrompt) {
  EXPECT_EQ(Ask(Typed("BOB") + Keys{kEnter}, {.prompt = "NAME"}), std::vector<std::string>{"BOB"});
  EXPECT_EQ(TrimmedRow(screen, 12), "NAME? BOB");
}

TEST_F(PromptedInputTest, PromptStartsAtTheCursorEvenWhenItDoesNotFit) {
  screen.MoveCursor(12, 70);
  Ask(Typed("Z") + Keys{kEnter}, {.prompt = "ABCDEFGHIJKLMNO", .no_question_mark = true});
  // Columns 70 to 80 hold 11 characters, A to K; the remaining four wrap, and the answer follows
  // them in row 13.
  EXPECT_EQ(RowText(screen, 12).substr(69), "ABCDEFGHIJK");
  EXPECT_EQ(TrimmedRow(screen, 13), "LMNOZ");
  ExpectCursor(14, 1);
}

TEST_F(PromptedInputTest, StayOnLineLeavesCursorAfterTheAnswer) {
  Ask(Typed("AB") + Keys{kEnter}, {.prompt = "Q", .stay_on_line = true});
  EXPECT_EQ(TrimmedRow(screen, 12), "Q? AB");
  // "Q? AB" takes five columns, so the cursor waits in column 6 and the line end that Enter would
  // cause is left out.
  ExpectCursor(12, 6);
}

TEST_F(PromptedInputTest, RefusedAnswerIsAskedAgainBelowRedoFromStart) {
  EXPECT_EQ(AskPrinterQuestion(Typed("Y,N") + Keys{kEnter} + Typed("Y") + Keys{kEnter}),
            std::vector<std::string>{"Y"});
  EXPECT_EQ(TrimmedRow(screen, 12), std::string(kPrinterQuestion) + "Y,N");
  // The refusal ends the answer's row and then leaves one row blank, so the message stands in row
  // 14 and the repeated prompt in row 15.
  EXPECT_EQ(TrimmedRow(screen, 13), "");
  EXPECT_EQ(TrimmedRow(screen, 14), "Redo from start");
  EXPECT_EQ(TrimmedRow(screen, 15), std::string(kPrinterQuestion) + "Y");
  ExpectCursor(16, 1);
}

TEST_F(PromptedInputTest, EachAskStartsAnEmptyLineInOverwriteMode) {
  // The first answer is refused for its comma. In the second, C typed after Home replaces the A,
  // and nothing of "X,Y" is left in the line.
  Ask(Keys{kIns} + Typed("X,Y") + Keys{kEnter} + Typed("AB") + Keys{kHome} + Typed("C") +
          Keys{kEnter},
      {.prompt = "Q"});
  EXPECT_EQ(TrimmedRow(screen, 15), "Q? CB");
}

TEST_F(PromptedInputTest, EnterWithCursorInsideTakesWholeLine) {
  // Enter at index 0 does not cut the line; the parser gets all five characters and drops the
  // spaces around the y.
  EXPECT_EQ(AskPrinterQuestion(Typed("  y  ") + Keys{kHome, kEnter}),
            std::vector<std::string>{"y"});
  ExpectCursor(13, 1);
}

TEST_F(PromptedInputTest, BreakThrowsWithCursorAfterTheTypedText) {
  EXPECT_THROW(AskPrinterQuestion(Typed("AB") + Keys{kHome, Ctrl('C')}), BreakRequested);
  // The answer starts in column 57, so behind two characters the cursor is in 59, although Home
  // had moved it back.
  ExpectCursor(12, 59);
  EXPECT_FALSE(screen.frame().cursor_visible);
}

TEST_F(PromptedInputTest, EndOfRedirectedInputFails) {
  // Caught by hand and not with EXPECT_THROW, because the error code inside the exception has to
  // be checked as well.
  try {
    AskPrinterQuestion(Typed("Y"));
    // Reached if the call returns normally, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const ServiceFailure& failure) {
    EXPECT_EQ(failure.code, ErrorCode::kInputPastEndOfFile);
  }
}

TEST_F(PromptedInputTest, PrinterEchoGetsPromptAnswerAndLineEnds) {
  std::string echo;
  screen.Connect({.echo = [&](std::uint8_t ch) { echo.push_back(static_cast<char>(ch)); }});
  AskPrinterQuestion(Typed("Y,X") + Keys{kBackspace} + Typed("N") + Keys{kEnter} + Typed("y") +
                     Keys{kHome, kEnter});
  const std::string prompt(kPrinterQuestion);
  // The erased X is missing because editing does not reach the echo. "Y,N" comes once, as the
  // cursor was at its end when Enter came. The second answer shows "yy": Enter at index 0 sends
  // the rest from the cursor, then the whole line. Line ends are a lone carriage return here.
  EXPECT_EQ(echo, prompt + "Y,N" + "\r\rRedo from start\r" + prompt + "yy" + "\r");
}

TEST_F(PromptedInputTest, PlainStreamGetsPromptAnswerAndLineEnds) {
  std::string plain;
  screen.Connect({.plain = [&](std::uint8_t ch) { plain.push_back(static_cast<char>(ch)); }});
  Ask(Typed("Y,N") + Keys{kEnter} + Typed("Y") + Keys{kEnter}, {.prompt = "OK"});
  // The same dialogue as on the screen, but with CR LF as line end; the doubled one after "Y,N" is
  // the blank row before the message.
  EXPECT_EQ(plain, "OK? Y,N\r\n\r\nRedo from start\r\nOK? Y\r\n");
}

// The screen keeps the typed text before "*Break*"; so does the plain stream.
TEST_F(PromptedInputTest, PlainStreamKeepsTheTextTypedBeforeABreak) {
  std::string plain;
  screen.Connect({.plain = [&](std::uint8_t ch) { plain.push_back(static_cast<char>(ch)); }});
  // No Enter comes, so the break itself must pass on the typed text; both letters are expected
  // although the cursor stood on the B.
  EXPECT_THROW(Ask(Typed("AB") + Keys{kLeft, Ctrl('C')}, {.prompt = "OK"}), BreakRequested);
  EXPECT_EQ(plain, "OK? AB");
}

TEST_F(PromptedInputTest, TypeAheadIsDrawnInGroups) {
  const std::string typed(40, 'k');
  // Enter waits behind the last k, so each k arrives with another key waiting. With a pool of 16
  // the line grows by 16, 16 and then the last 8, which Enter pushes in before it ends the line.
  EXPECT_EQ(Ask(Typed(typed) + Keys{kEnter}, {.prompt = "Q"}), std::vector<std::string>{typed});
  EXPECT_EQ(TrimmedRow(screen, 12), "Q? " + typed);
}

}  // namespace
}  // namespace console
