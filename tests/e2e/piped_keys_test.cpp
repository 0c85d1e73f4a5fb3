// Keys from a pipe are taken one at a time, as the program waits for the next: a script's
// results never depend on how the pipe splits its bytes.
#include <chrono>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

std::ptrdiff_t CountMatches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

TEST(PipedKeys, TenThousandF1GiveTenThousandResults) {
  constexpr int kPresses = 10'000;
  std::string keys = " n\r";
  for (int i = 0; i < kPresses; ++i) keys += key::F1;
  Terminal t;
  StartNumino(t, {}, {.stdin_bytes = keys, .capture_stdout = true});
  ASSERT_EQ(t.WaitForExit(Timeout{60'000}), ExitStatus::Code(0)) << t.Dump();
  const std::string out = t.CapturedStdout();
  EXPECT_EQ(CountMatches(out, kLottoPattern), kPresses);
}

struct Chunking {
  const char* name;
  std::vector<std::string> chunks;
};
void PrintTo(const Chunking& c, std::ostream* out) { *out << c.name; }

// ' n\r', then F3, F1 and F6: Daily 3, then Lotto, then the farewell, however it is split.
const std::string kScript =
    " n\r" + std::string(key::F3) + std::string(key::F1) + std::string(key::F6);

std::vector<std::string> ByteByByte() {
  std::vector<std::string> bytes;
  for (const char c : kScript) bytes.emplace_back(1, c);
  return bytes;
}

class PipedKeysInAnySplit : public testing::TestWithParam<Chunking> {};

TEST_P(PipedKeysInAnySplit, RunInTheOrderTyped) {
  Terminal t;
  StartNumino(t, {}, {.stdin_bytes = "", .keep_stdin_open = true, .capture_stdout = true});
  for (const std::string& chunk : GetParam().chunks) {
    t.WriteStdin(chunk);
    // Longer than the terminal's Esc timeout, so that each chunk is a read of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  t.CloseStdin();
  ASSERT_EQ(t.WaitForExit(), ExitStatus::Code(0)) << t.Dump();
  const std::string out = t.CapturedStdout();
  const std::string in_order = "[\\s\\S]*" + kDaily3Pattern + "[\\s\\S]*" + kLottoPattern +
                               "[\\s\\S]*" + std::string(kFarewellFirstLine) + "[\\s\\S]*";
  EXPECT_TRUE(std::regex_match(out, std::regex(in_order))) << testing::PrintToString(out);
  EXPECT_EQ(CountMatches(out, kDaily3Pattern), 1);
  EXPECT_EQ(CountMatches(out, kLottoPattern), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, PipedKeysInAnySplit,
    testing::Values(Chunking{"OneWrite", {kScript}},
                    Chunking{"InsideEverySequence", {" n\r\x1bO", "R\x1b", "OP\x1b[1", "7~"}},
                    Chunking{"AfterEachKey",
                             {" ", "n", "\r", std::string(key::F3), std::string(key::F1),
                              std::string(key::F6)}},
                    Chunking{"ByteByByte", ByteByByte()}),
    [](const testing::TestParamInfo<Chunking>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
