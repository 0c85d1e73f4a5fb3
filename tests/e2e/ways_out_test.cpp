// Every way the program can end gives the terminal back as it found it: modes, cursor,
// cursor shape, colours, scroll region and no mode left switched on.
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

// ---------------------------------------------------------------- the raw output

// One control sequence ESC [ params intermediates final, as the terminal parses it.
struct Csi {
  std::size_t at = 0;
  std::string params;         // private marker and parameters: "?25", "0", "" ...
  std::string intermediates;  // " " for DECSCUSR
  char final = 0;
};

std::vector<Csi> ControlSequences(std::string_view raw) {
  std::vector<Csi> found;
  for (std::size_t at = raw.find("\033["); at != std::string_view::npos;
       at = raw.find("\033[", at + 1)) {
    Csi csi;
    csi.at = at;
    std::size_t i = at + 2;
    while (i < raw.size() && raw[i] >= 0x30 && raw[i] <= 0x3f) csi.params += raw[i++];
    while (i < raw.size() && raw[i] >= 0x20 && raw[i] <= 0x2f) csi.intermediates += raw[i++];
    if (i >= raw.size() || raw[i] < 0x40 || raw[i] > 0x7e) continue;  // cut off or not a CSI
    csi.final = raw[i];
    found.push_back(csi);
  }
  return found;
}

// The last sequence of a kind, if any was sent.
std::optional<Csi> Last(const std::vector<Csi>& all, const std::function<bool(const Csi&)>& kind) {
  std::optional<Csi> last;
  for (const Csi& csi : all)
    if (kind(csi)) last = csi;
  return last;
}

bool IsSgr(const Csi& c) {
  return c.final == 'm' && c.intermediates.empty() && !c.params.starts_with('?');
}
bool IsCursorShape(const Csi& c) { return c.final == 'q' && c.intermediates == " "; }
bool IsScrollRegion(const Csi& c) { return c.final == 'r' && c.intermediates.empty(); }
bool IsKeyboardPush(const Csi& c) { return c.final == 'u' && c.params.starts_with('>'); }
bool IsKeyboardPop(const Csi& c) { return c.final == 'u' && c.params.starts_with('<'); }

// Modes a full-screen program might switch on and must switch off again: application
// cursor keys, mouse reports, bracketed paste, alternate screen, synchronized output.
constexpr int kModesThatMustEndOff[] = {1, 1000, 1002, 1003, 1006, 2004, 1049, 2026};

testing::AssertionResult GaveTerminalBack(const Terminal& t) {
  testing::AssertionResult modes = SameTermios(t.TermiosAtStart(), t.Termios());
  if (!modes) return modes << "\n" << t.Dump();
  const std::vector<Csi> sequences = ControlSequences(t.RawOutput());
  auto fail = [&](std::string_view what) {
    return testing::AssertionFailure() << what << "\n" << t.Dump();
  };

  if (t.DecMode(25) == false || !t.CursorVisible()) return fail("the cursor is left hidden");
  for (int mode : kModesThatMustEndOff)
    if (t.DecMode(mode) == true)
      return fail("DEC private mode " + std::to_string(mode) + " is left on");
  if (t.AltScreen()) return fail("the alternate screen is left on");

  auto push = Last(sequences, IsKeyboardPush);
  auto pop = Last(sequences, IsKeyboardPop);
  if (push && (!pop || pop->at < push->at)) return fail("a keyboard protocol is left pushed");

  auto shape = Last(sequences, IsCursorShape);
  if (shape && !(shape->params.empty() || shape->params == "0"))
    return fail("the cursor shape is left as CSI " + shape->params + " SP q");

  auto sgr = Last(sequences, IsSgr);
  if (sgr && !(sgr->params.empty() || sgr->params == "0"))
    return fail("the last SGR is CSI " + sgr->params + " m, not a reset");

  auto region = Last(sequences, IsScrollRegion);
  if (region && !region->params.empty())
    return fail("the scroll region is left at " + region->params);
  return testing::AssertionSuccess();
}

testing::AssertionResult HasRowMatching(const Terminal& t, const std::string& pattern,
                                        int* row_found = nullptr) {
  const std::regex re(pattern);
  for (int r = 1; r <= t.Rows(); ++r)
    if (std::regex_match(t.Row(r), re)) {
      if (row_found) *row_found = r;
      return testing::AssertionSuccess();
    }
  return testing::AssertionFailure() << "no row matches /" << pattern << "/\n" << t.Dump();
}

// ---------------------------------------------------------------- getting somewhere

// Whether the terminal answers the keyboard protocol query (the test answers in
// libvterm's place, after the title), which has the program push the protocol.
enum class Keys { kLegacy, kProtocol };

void StartAtTitle(Terminal& t, Keys keys) {
  StartNumino(t);
  ASSERT_TRUE(AtTitle(t));
  if (keys == Keys::kProtocol) {
    ASSERT_TRUE(AnswerAsKitty(t));
  }
}

// Line input waits: the question is shown and the cursor stands after it.
void ReachQuestionWith(Terminal& t, Keys keys) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle(t, keys));
  ASSERT_TRUE(ReachPrinterQuestion(t));
}

void ReachIdleMenuWith(Terminal& t, Keys keys, std::string_view answer = "n") {
  ASSERT_NO_FATAL_FAILURE(ReachQuestionWith(t, keys));
  ASSERT_TRUE(AnswerPrinterQuestion(t, answer));
}

// ---------------------------------------------------------------- ways out

struct WayOut {
  std::string name;
  std::function<void(Terminal&, Keys)> reach;  // where the way out starts
  std::function<void(Terminal&)> leave;        // takes it
  ExitStatus expected;
};

void PressF6(Terminal& t) { ASSERT_TRUE(QuitToFarewell(t)); }

// With printing chosen and no printer there, the first result ends in a report.
void PrintWithoutPrinter(Terminal& t) {
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitForText(kHitAnyKey));
  EXPECT_TRUE(HasRowMatching(t, kLottoPattern + " *"))
      << "the result is shown in full before the report";
  int report = 0;
  ASSERT_TRUE(HasRowMatching(
      t, "Device unavailable in module NUMINO   at address [0-9A-F]{4}:[0-9A-F]{4} *", &report));
  ASSERT_LT(report + 2, t.Rows() + 1);
  EXPECT_EQ(t.Row(report + 1), kBlankRow);
  EXPECT_TRUE(t.RowFrom(report + 2, 1).starts_with(kHitAnyKey)) << t.Dump();
  ASSERT_TRUE(t.Running());
  AnswerThePause(t);
}

void BreakTheQuestion(Terminal& t) {
  t.Send("ab");
  t.Send(key::Ctrl('c'));
  ASSERT_TRUE(t.WaitForText(14, kAnswerCol, "ab*Break*"));
  ASSERT_TRUE(t.WaitForText(15, 1, kHitAnyKey));
  ASSERT_TRUE(t.Running());
  AnswerThePause(t);
}

std::function<void(Terminal&)> SendSignal(int sig) {
  return [sig](Terminal& t) { t.Signal(sig); };
}

// Results keep the renderer busy: a signal is likely to come in the middle of a frame.
void ReachScrollingResults(Terminal& t, Keys keys) {
  ASSERT_NO_FATAL_FAILURE(ReachIdleMenuWith(t, keys));
  for (int i = 0; i < 20; ++i)
    t.Send(std::string(key::F1) + std::string(key::F2) + std::string(key::F3) +
           std::string(key::F4));
}

void ReachErrorPause(Terminal& t, Keys keys) {
  ASSERT_NO_FATAL_FAILURE(ReachIdleMenuWith(t, keys, "y"));
  t.Send(key::F1);
  ASSERT_TRUE(t.WaitForText(kHitAnyKey));
}

std::vector<WayOut> AllWaysOut() {
  std::vector<WayOut> ways = {
      {"F6AtTheMenu", [](Terminal& t, Keys keys) { ReachIdleMenuWith(t, keys); }, PressF6,
       ExitStatus::Code(0)},
      {"ErrorReportAfterItsKey", [](Terminal& t, Keys keys) { ReachIdleMenuWith(t, keys, "y"); },
       PrintWithoutPrinter, ExitStatus::Code(0)},
      {"BreakAfterItsKey", ReachQuestionWith, BreakTheQuestion, ExitStatus::Code(0)},
  };
  struct Stage {
    const char* name;
    std::function<void(Terminal&, Keys)> reach;
  };
  const Stage stages[] = {
      {"AtTheIdleMenu", [](Terminal& t, Keys keys) { ReachIdleMenuWith(t, keys); }},
      {"DuringLineInput", ReachQuestionWith},
      {"WhileResultsScroll", ReachScrollingResults},
      {"DuringTheErrorPause", ReachErrorPause},
  };
  struct NamedSignal {
    const char* name;
    int number;
  };
  for (NamedSignal sig : {NamedSignal{"Sigterm", SIGTERM}, NamedSignal{"Sighup", SIGHUP},
                          NamedSignal{"Sigint", SIGINT}, NamedSignal{"Sigquit", SIGQUIT}})
    for (const Stage& stage : stages)
      ways.push_back({std::string(sig.name) + stage.name, stage.reach, SendSignal(sig.number),
                      ExitStatus::Signal(sig.number)});
  return ways;
}

void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }
void PrintTo(Keys keys, std::ostream* out) {
  *out << (keys == Keys::kProtocol ? "keyboard protocol" : "legacy keys");
}

class WaysOut : public testing::TestWithParam<std::tuple<WayOut, Keys>> {
 protected:
  // A SIGQUIT must not leave a core file behind in the build folder.
  void SetUp() override {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
  }
};

TEST_P(WaysOut, GiveTheTerminalBackAndEndWithTheirStatus) {
  const auto& [way, keys] = GetParam();
  Terminal t;
  ASSERT_NO_FATAL_FAILURE(way.reach(t, keys));
  ASSERT_NO_FATAL_FAILURE(way.leave(t));
  EXPECT_EQ(t.WaitForExit(), way.expected) << t.Dump();
  EXPECT_TRUE(GaveTerminalBack(t));
}

std::string WayOutName(const testing::TestParamInfo<std::tuple<WayOut, Keys>>& info) {
  const auto& [way, keys] = info.param;
  return way.name + (keys == Keys::kProtocol ? "WithKeyboardProtocol" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, WaysOut,
                         testing::Combine(testing::ValuesIn(AllWaysOut()),
                                          testing::Values(Keys::kLegacy, Keys::kProtocol)),
                         WayOutName);

// ---------------------------------------------------------------- end of redirected input

struct EndOfInput {
  const char* name;
  std::string keys;  // all the standard input there is
  bool with_printer;
  // What the screen (and printer) show once the program has ended.
  std::function<void(Terminal&, PrinterPty&)> check;
};

std::vector<EndOfInput> AllEndsOfInput() {
  return {
      {"AtTheTitle", "", false,
       [](Terminal& t, PrinterPty&) {
         EXPECT_TRUE(t.Contains(kPressAnyKey)) << t.Dump();
         EXPECT_FALSE(t.Contains(kMainMenuHeading)) << t.Dump();
         EXPECT_FALSE(t.Contains(kHitAnyKey)) << t.Dump();
       }},
      {"AtThePrinterQuestion", " ", false,
       [](Terminal& t, PrinterPty&) {
         EXPECT_TRUE(t.Contains(kPrinterQuestion)) << t.Dump();
         EXPECT_TRUE(HasRowMatching(
             t, "Input past end of file in module NUMINO   at address [0-9A-F]{4}:[0-9A-F]{4} *"));
         // Input is not a terminal: no one to hit a key.
         EXPECT_FALSE(t.Contains(kHitAnyKey)) << t.Dump();
       }},
      {"AtTheIdleMenu", " n\r", false,
       [](Terminal& t, PrinterPty&) {
         EXPECT_TRUE(t.RowFrom(13, 1).starts_with(kInstruction)) << t.Dump();
         EXPECT_FALSE(t.Contains(" in module ")) << t.Dump();
         EXPECT_FALSE(t.Contains(kHitAnyKey)) << t.Dump();
       }},
      {"AfterAPrintedResult", " y\r" + std::string(key::F1), true,
       [](Terminal& t, PrinterPty& printer) {
         ASSERT_TRUE(RowMatches(t, 17, kLottoPattern)) << t.Dump();
         const std::string line = t.Row(17).substr(0, 43);
         EXPECT_EQ(printer.Bytes(), PrintedBlock(line)) << "the printer lost part of the block";
         EXPECT_FALSE(t.Contains(" in module ")) << t.Dump();
         EXPECT_FALSE(t.Contains(kHitAnyKey)) << t.Dump();
       }},
  };
}

void PrintTo(const EndOfInput& end, std::ostream* out) { *out << end.name; }

class EndsOfInput : public testing::TestWithParam<EndOfInput> {};

TEST_P(EndsOfInput, EndTheProgramNormallyAndGiveTheTerminalBack) {
  PrinterPty printer;
  Terminal t;
  Options options{.stdin_bytes = GetParam().keys};
  if (GetParam().with_printer) options.printer = &printer;
  StartNumino(t, {}, options);
  EXPECT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  GetParam().check(t, printer);
  EXPECT_TRUE(GaveTerminalBack(t));
}

INSTANTIATE_TEST_SUITE_P(EveryStage, EndsOfInput, testing::ValuesIn(AllEndsOfInput()), CaseName());

}  // namespace
}  // namespace e2e
