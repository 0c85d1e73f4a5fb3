// Writing everything through a non-blocking pipe that fills up many times over.
#include "platform/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace platform {
namespace {

// Sends a mebibyte through a pipe whose write end does not block while a second thread drains it,
// then writes to a descriptor that is already closed; the count returned is checked in both cases.
TEST(WriteAll, EveryByteThroughAFullNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  EXPECT_EQ(WriteAll(fds[1], sent), sent.size());
  ::close(fds[1]);
  // The reader ends when read returns 0, which needs the write end closed first; joining before
  // that would hang.
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAll, ClosedDescriptorGivesUpQuietly) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(WriteAll(fds[1], "lost"), 0u);
}

}  // namespace
}  // namespace platform
