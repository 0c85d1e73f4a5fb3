// Replays the fuzz seeds and every input a fuzz run kept (fuzz/regressions/<target>/)
// through the fuzz targets' own checks, so a fault once found stays found.
#include "../../fuzz/checks.hpp"

#include <gtest/gtest.h>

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
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
                         [](const auto& info) { return std::string(info.param.name); });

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
      {backspaced, true},                                           // the head moves back
      {"ab\r", false},
      {"ab\rc\n", false},
      {"\r\n\r\n\x0c", true},
  };
  for (const Case& c : cases) {
    const fuzz::Bytes bytes(reinterpret_cast<const std::uint8_t*>(c.wire.data()), c.wire.size());
    EXPECT_EQ(!StreamViolation(bytes).has_value(), c.good) << testing::PrintToString(c.wire);
  }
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
