// The plain stream written into a pipe: text and line ends only, glyphs for the high codes.
#include "common/plain_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include "terminal/session/write_all.hpp"

namespace common {
namespace {

std::string ReadPipe(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(PlainStreamTest, TextAndLineEndsOnlyWithGlyphsForHighCodes) {
  struct Case {
    std::string in;
    bool utf8;
    std::string out;
  };
  for (const Case& c :
       {Case{"AB\r\n", true, "AB\r\n"}, Case{"\x1b[31m\a\x01\t\x08x", true, "[31mx"},
        Case{"\xB0\xC9\x7F\xE1", true, "\u2591\u2554\u2302\u00DF"},
        Case{"\xB0\xC9\x7F\x9B"
             "1",
             false, "????1"}}) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
      PlainStream stream(terminal::WriterTo(fds[1]), c.utf8);
      pc::Frame frame;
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

// The stream's last line is ended, once, whatever was written before.
TEST(PlainStreamTest, FinishEndsAnOpenLastLine) {
  struct Case {
    const char* name;
    std::string before_present;  // written by a Present before Finish
    std::string at_finish;       // still collected when Finish comes
    std::string out;
  };
  for (const Case& c : {Case{"nothing at all", "", "", ""},
                        Case{"open line collected", "", "ab*Break*", "ab*Break*\r\n"},
                        Case{"open line written earlier", "ab*Break*", "", "ab*Break*\r\n"},
                        Case{"line already ended", "X\r\n", "Y\r\n", "X\r\nY\r\n"},
                        Case{"ended, then reopened", "X\r\n", "Y", "X\r\nY\r\n"}}) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
      PlainStream stream(terminal::WriterTo(fds[1]));
      pc::Frame frame;
      for (char ch : c.before_present) stream.Put(static_cast<std::uint8_t>(ch));
      stream.Present(frame);
      for (char ch : c.at_finish) stream.Put(static_cast<std::uint8_t>(ch));
      stream.Finish(frame);
    }
    ::close(fds[1]);
    EXPECT_EQ(ReadPipe(fds[0]), c.out);
    ::close(fds[0]);
  }
}

// Output that cannot be written is noted with the errno of the first failure, for the
// program to report.
TEST(PlainStreamTest, TheFirstWriteThatFailsIsKept) {
  ::signal(SIGPIPE, SIG_IGN);  // as the program has it: a closed pipe is EPIPE
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const auto& [fd, error] : {std::pair{full, ENOSPC}, std::pair{fds[1], EPIPE}}) {
    SCOPED_TRACE(error);
    PlainStream stream(terminal::WriterTo(fd));
    pc::Frame frame;
    stream.Present(frame);
    EXPECT_EQ(stream.write_error(), 0);  // nothing to write yet
    stream.Put('A');
    stream.Present(frame);
    EXPECT_EQ(stream.write_error(), error);
    stream.Put('B');
    stream.Finish(frame);
    EXPECT_EQ(stream.write_error(), error);
  }
  ::close(full);
  ::close(fds[1]);
}

}  // namespace
}  // namespace common
