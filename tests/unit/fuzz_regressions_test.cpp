// Replays the fuzz seeds and every input a fuzz run kept (fuzz/regressions/<target>/)
// through the fuzz targets' own checks, so a fault once found stays found.
#include "../../fuzz/checks.hpp"
#include "../../fuzz/renderer_checks.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz";

struct Target {
  const char* name;
  void (*check)(fuzz::Bytes);
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target kTargets[] = {
    {"key_decoder", fuzz::CheckKeyDecoder},
    {"line_input", fuzz::CheckLineInput},
    {"printer_channel", fuzz::CheckPrinterChannel},
    {"renderer", fuzz::CheckRenderer},
};

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  return {bytes.begin(), bytes.end()};
}

void Replay(const Target& target, const fs::path& file) {
  const std::vector<std::uint8_t> bytes = Contents(file);
  try {
    target.check(bytes);
  } catch (const fuzz::CheckFailure& failure) {
    ADD_FAILURE() << file << ": broken rule: " << failure.what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << file << ": exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << file << ": an exception the code must not throw";
  }
}

class FuzzRegressions : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, SeedsAndKeptCrashesKeepEveryRule) {
  const std::vector<fs::path> seeds = FilesIn(kFuzzDir / "seeds" / GetParam().name);
  // Without seeds the folders were not found, and nothing would be replayed.
  ASSERT_FALSE(seeds.empty()) << "no seeds under " << kFuzzDir;
  for (const auto& file : seeds) Replay(GetParam(), file);
  for (const auto& file : FilesIn(kFuzzDir / "regressions" / GetParam().name)) {
    Replay(GetParam(), file);
  }
}

INSTANTIATE_TEST_SUITE_P(FuzzTarget, FuzzRegressions, testing::ValuesIn(kTargets),
                         [](const auto& test) { return std::string(test.param.name); });

// The checks must be able to fail: the stream rules of the printer on hand-made wires.
TEST(FuzzChecks, PrinterStreamRulesTellGoodWiresFromBad) {
  using fuzz::printer_channel::StreamViolation;
  struct Case {
    std::string wire;
    bool good;
  };
  std::string backspaced;
  for (int i = 0; i < 100; ++i) backspaced += "a\b";
  const Case cases[] = {
      {std::string(80, 'x') + "\r\nx", true},
      {std::string(81, 'x'), false},
      {std::string(50, 'x') + "\n" + std::string(50, 'x'), true},  // LF: a new printer line
      {backspaced, true},                                          // the head moves back
      {"ab\r", false},
      {"ab\rc\n", false},
      {"\r\n\r\n\x0c", true},
  };
  for (const Case& c : cases) {
    const fuzz::Bytes bytes(reinterpret_cast<const std::uint8_t*>(c.wire.data()), c.wire.size());
    EXPECT_EQ(!StreamViolation(bytes).has_value(), c.good) << testing::PrintToString(c.wire);
  }
}

// ... the printer's head follows the bytes by the table, not by the channel's code ...
TEST(FuzzChecks, HeadColumnFollowsHandMadeWires) {
  using fuzz::printer_channel::ColumnAfter;
  struct Case {
    std::string wire;
    int column;
  };
  const Case cases[] = {
      {"abc", 3},    {"abc\r\n", 0},     {"ab\bc", 2},        {"\b\bx", 1},
      {"ab\ncd", 4}, {"a\t\x0c\x1b", 1}, {"\x7f\x80\xff", 3}, {"abc\rd", 1},
  };
  for (const Case& c : cases) {
    const fuzz::Bytes bytes(reinterpret_cast<const std::uint8_t*>(c.wire.data()), c.wire.size());
    EXPECT_EQ(ColumnAfter(bytes), c.column) << testing::PrintToString(c.wire);
  }
}

// ... every way a device can fail has its one expected error, and a wrong one is refused.
TEST(FuzzChecks, EveryDeviceFailureHasOneExpectedError) {
  using fuzz::printer_channel::kExpectedErrors;
  using pc::PrinterStatus;
  for (PrinterStatus status :
       {PrinterStatus::kUnavailable, PrinterStatus::kNotReady, PrinterStatus::kOutOfPaper,
        PrinterStatus::kFault, PrinterStatus::kRefused, PrinterStatus::kIoError}) {
    EXPECT_EQ(std::count_if(kExpectedErrors.begin(), kExpectedErrors.end(),
                            [status](const auto& e) { return e.status == status; }),
              1);
  }
  const console::ServiceFailure out_of_paper{console::ErrorCode::kOutOfPaper};
  EXPECT_NO_THROW(fuzz::printer_channel::ExpectError(out_of_paper, PrinterStatus::kOutOfPaper));
  EXPECT_THROW(fuzz::printer_channel::ExpectError(out_of_paper, PrinterStatus::kFault),
               fuzz::CheckFailure);
}

// ... and the answer parser's re-check refuses values no parse can give.
TEST(FuzzChecks, ParseBackRefusesImpossibleValues) {
  using fuzz::line_input::ExpectValuesParseBack;
  using Values = std::vector<std::string>;
  EXPECT_NO_THROW(ExpectValuesParseBack(Values{"a\"b", " x, y "}, 2));
  for (const Values& impossible : {Values{"a\",b"}, Values{" a\""}, Values{"a\" "}}) {
    EXPECT_THROW(ExpectValuesParseBack(impossible, 1), fuzz::CheckFailure)
        << testing::PrintToString(impossible);
  }
  EXPECT_THROW(ExpectValuesParseBack(Values{"a"}, 2), fuzz::CheckFailure);
}

}  // namespace
