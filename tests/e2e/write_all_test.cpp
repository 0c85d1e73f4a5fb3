// Writing everything through a non-blocking pipe that fills up many times over.
#include "terminal/session/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace terminal {
namespace {

TEST(WriteAll, EveryByteThroughAFullNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  const WriteOutcome outcome = WriteAll(fds[1], sent);
  EXPECT_EQ(outcome.written, sent.size());
  EXPECT_EQ(outcome.error, 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAll, ClosedDescriptorGivesUpAndSaysWhy) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  const WriteOutcome outcome = WriteAll(fds[1], "lost");
  EXPECT_EQ(outcome.written, 0u);
  EXPECT_EQ(outcome.error, EBADF);
}

// A reader that stops reading: a deadline gives up once it has passed, with what went out
// before, also on a descriptor that would block.
TEST(WriteAll, DeadlineGivesUpOnAReaderThatStoppedReading) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string sent(1 << 20, 'x');  // more than a pipe holds
  for (const bool non_blocking : {true, false}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    const int flags = ::fcntl(fds[1], F_GETFL);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK), 0);
    const WriteOutcome outcome =
        non_blocking ? WriteAll(fds[1], sent, 50) : WriteWithin(fds[1], sent, 50);
    EXPECT_EQ(outcome.error, ETIMEDOUT);
    EXPECT_GT(outcome.written, 0u);
    EXPECT_LT(outcome.written, sent.size());
    EXPECT_EQ(::fcntl(fds[1], F_GETFL) & O_NONBLOCK, non_blocking ? O_NONBLOCK : 0)
        << "flags not put back";
    char drain[65536];
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    while (::read(fds[0], drain, sizeof drain) > 0) {
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace terminal
