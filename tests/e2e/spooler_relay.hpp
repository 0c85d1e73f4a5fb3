// A listening socket in front of a print scheduler's: every connection made to it is
// passed on to the scheduler both ways, unchanged, and what the clients sent is kept, so
// a test sees what has reached the scheduler while its client still runs.
//
//   SpoolerRelay relay(spooler.Socket());
//   StartNumino(t, spooler.ClientEnv({{"CUPS_SERVER", relay.Socket()}, ...}));
//   ASSERT_TRUE(t.WaitFor([&] { return relay.Sent().find(line) != npos; }, "the line"));
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class SpoolerRelay {
 public:
  explicit SpoolerRelay(std::string scheduler_socket);
  ~SpoolerRelay();  // closes every connection and removes its socket
  SpoolerRelay(const SpoolerRelay&) = delete;
  SpoolerRelay& operator=(const SpoolerRelay&) = delete;

  const std::string& Socket() const { return socket_; }
  // Every byte the clients have sent so far, connections one after another.
  std::string Sent() const;

 private:
  void Accept();
  void Pass(int client);

  std::string scheduler_;
  std::string folder_;
  std::string socket_;
  int listener_ = -1;
  int stop_ = -1;  // an eventfd: the relay's threads end
  mutable std::mutex mutex_;
  std::string sent_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace e2e
