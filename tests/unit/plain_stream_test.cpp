// The plain stream written into a pipe: text and line ends only, glyphs for the high codes.
#include "platform/plain_stream.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

std::string ReadPipe(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

TEST(PlainStreamTest, TextAndLineEndsOnlyWithGlyphsForHighCodes) {
  struct Case {
    std::string in;
    bool utf8;
    std::string out;
  };
  for (const Case& c : {Case{"AB\r\n", true, "AB\r\n"},
                        Case{"\x1b[31m\a\x01\t\x08x", true, "[31mx"},
                        Case{"\xB0\xC9\x7F\xE1", true, "\u2591\u2554\u2302\u00DF"},
                        Case{"\xB0\xC9\x7F\x9B" "1", false, "????1"}}) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
      PlainStream stream(fds[1], c.utf8);
      Frame frame;
      frame.NoteScroll(12, 25);
      for (char ch : c.in) stream.Put(static_cast<std::uint8_t>(ch));
      stream.Present(frame);
      EXPECT_TRUE(frame.scrolls.empty());
      stream.Put('!');  // written when the stream ends
    }
    ::close(fds[1]);
    EXPECT_EQ(ReadPipe(fds[0]), c.out + "!");
    ::close(fds[0]);
  }
}

}  // namespace
}  // namespace platform
