// Network printers and spoolers that do not answer properly, as loopback listeners: one
// that takes the request and never answers, ones that trickle their answer a byte at a
// time. Each printer operation has one deadline (NUMINO_PRINTER_TIMEOUT), so the first
// printed result ends in "Device timeout" when it passes, however the peer trickles.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "numino_session.hpp"
#include "vterm_harness.hpp"

namespace e2e {
namespace {

// A peer on 127.0.0.1 that reads whatever comes and answers with an endless header, one
// byte every `interval` (never, when zero).
class FakePeer {
 public:
  explicit FakePeer(std::chrono::milliseconds interval) : interval_(interval) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // A peer that cannot listen would make every test below pass for the wrong reason.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::system_error(errno, std::generic_category(), "the fake peer's socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakePeer() {
    stop_ = true;
    thread_.join();
    for (const int fd : peers_) ::close(fd);
    ::close(listener_);
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    const std::string answer = "HTTP/1.1 200 OK\r\nX-Trickle: ";
    std::size_t sent = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const int fd : peers_) fds.push_back({fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 10);
      if (fds[0].revents != 0)
        peers_.push_back(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
      for (std::size_t i = 1; i < fds.size(); ++i) {
        char buffer[4096];
        if (fds[i].revents != 0 && ::read(fds[i].fd, buffer, sizeof buffer) <= 0) fds[i].fd = -1;
      }
      if (interval_.count() == 0 || std::chrono::steady_clock::now() < next) continue;
      next += interval_;
      const char byte = sent < answer.size() ? answer[sent] : 'a';
      ++sent;
      for (const int fd : peers_) [[maybe_unused]]
        ssize_t n = ::send(fd, &byte, 1, MSG_NOSIGNAL);
    }
  }

  std::chrono::milliseconds interval_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> peers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct PeerCase {
  const char* name;
  std::chrono::milliseconds interval;
  bool as_spooler;  // CUPS_SERVER names it (the default destination is asked), else an ipp://
                    // address
};

void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

constexpr auto kDeadline = std::chrono::seconds(2);

class PrinterDeadline : public testing::TestWithParam<PeerCase> {};

TEST_P(PrinterDeadline, APeerThatDoesNotAnswerInTimeIsADeviceTimeout) {
  FakePeer peer(GetParam().interval);
  const std::string at = "127.0.0.1:" + std::to_string(peer.Port());
  Env env{{"NUMINO_PRINTER_TIMEOUT", std::to_string(kDeadline.count())}, {"HOME", "/nonexistent"}};
  if (GetParam().as_spooler) {
    env["CUPS_SERVER"] = at;
    env["NUMINO_PRINTER"] = "";
    env["LPDEST"] = kUnset;
    env["PRINTER"] = kUnset;
  } else {
    env["NUMINO_PRINTER"] = "ipp://" + at + "/ipp/print";
    env["CUPS_SERVER"] = "/nonexistent/cups.sock";
  }
  Terminal t;
  StartNuminoAtNoon(t, env);
  ASSERT_TRUE(ReachIdleMenu(t, "y"));
  const auto pressed = std::chrono::steady_clock::now();
  t.Send(key::F1);
  ASSERT_TRUE(WaitForTextInFrame(t, 17, 1, kLottoNoon))
      << "the block is drawn before the printer is waited for";
  // A hang goes past any bound; the deadline itself is 2 s.
  ASSERT_TRUE(t.WaitForText(22, 1, kHitAnyKey, kDeadline + std::chrono::seconds(6))) << t.Dump();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pressed);
  std::printf("[ measured ] %s: the report came %lld ms after F1 (deadline %lld ms)\n",
              GetParam().name, static_cast<long long>(took.count()),
              static_cast<long long>(std::chrono::milliseconds(kDeadline).count()));
  EXPECT_TRUE(ShowsReportBelowNoonLotto(t, "Device timeout"));
  EXPECT_EQ(AnswerThePause(t), ExitStatus::Code(0)) << t.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, PrinterDeadline,
    testing::Values(
        PeerCase{"SilentPrinter", std::chrono::milliseconds(0), false},
        PeerCase{"PrinterTricklingEveryTwoSeconds", std::chrono::milliseconds(2000), false},
        PeerCase{"PrinterTricklingFast", std::chrono::milliseconds(20), false},
        PeerCase{"SilentSpooler", std::chrono::milliseconds(0), true},
        PeerCase{"SpoolerTricklingEveryTwoSeconds", std::chrono::milliseconds(2000), true},
        PeerCase{"SpoolerTricklingFast", std::chrono::milliseconds(20), true}),
    CaseName());

}  // namespace
}  // namespace e2e
