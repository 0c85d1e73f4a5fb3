// The keys line input reads from a redirected input: each byte its own key, and a line
// ending in CR, LF or CR LF gives one Enter.
#include "console/stream_keys.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace console {
namespace {

class Bytes final : public pc::KeySource {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  void StartWatcher(pc::KeySink&) override {}
  std::optional<std::uint8_t> ReadByte() override {
    if (next_ == bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[next_++]);
  }
  void Pump(pc::KeySink& keyboard) override { keyboard.OnInputEnd(); }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

TEST(StreamKeyReaderTest, EachLineEndGivesOneEnter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;  // the byte each key types, 13 for Enter
  };
  const Case cases[] = {
      {"CR", "n\r", "n\r"},
      {"LF alone", "n\ny\n", "n\ry\r"},
      {"CR LF", "n\r\ny\r\n", "n\ry\r"},
      {"empty lines of each kind", "\r\r\n\n\n\r", "\r\r\r\r\r"},
      {"LF CR is two line ends", "\n\r", "\r\r"},
      {"other bytes as they are", std::string("\x1b\x00\x7f\xff", 4),
       std::string("\x1b\x00\x7f\xff", 4)},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes source(c.bytes);
    StreamKeyReader reader(source);
    std::vector<KeyCode> keys;
    while (const auto key = reader.Next()) keys.push_back(*key);
    std::vector<KeyCode> expected;
    for (const char ch : c.keys) expected.push_back(ByteKey(static_cast<std::uint8_t>(ch)));
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace
}  // namespace console
