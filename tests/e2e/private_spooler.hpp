// A print scheduler of the test's own: cupsd in the foreground from configuration in a
// temporary folder, listening on its own socket there, with a backend that captures
// each job's bytes in a file of its own. Nothing outside the folder is touched; the
// scheduler is stopped and the folder removed at the end.
//
//   PrivateSpooler spooler;
//   if (!spooler.Ready()) GTEST_SKIP() << spooler.Problem();
//   spooler.AddQueue("office");
//   StartNumino(t, spooler.ClientEnv({{"NUMINO_PRINTER", "office"}}));
//   ...
//   ASSERT_TRUE(spooler.WaitForJobs("office", 1));
//   EXPECT_EQ(spooler.Jobs("office")[0], expected_bytes);
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vterm_harness.hpp"

namespace e2e {

class PrivateSpooler {
 public:
  // Starts the scheduler and waits until it answers; `on_a_port`: it also listens on a
  // free TCP port of 127.0.0.1 (Port()), for printing to its ipp:// address;
  // `wants_password`: asking for the default destination or the printer, and printing,
  // need a user name and password.
  explicit PrivateSpooler(bool on_a_port = false, bool wants_password = false);
  ~PrivateSpooler();  // stops it and removes its folder
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // False when no scheduler can run here (not installed); Problem() says why.
  bool Ready() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  const std::string& Socket() const { return socket_; }
  int Port() const { return port_; }

  // The environment a client of this scheduler needs (its socket, a home and a
  // configuration folder of its own), with `more` on top.
  Env ClientEnv(const Env& more = {}) const;

  // A raw queue, enabled and accepting, whose jobs are captured.
  void AddQueue(const std::string& queue);
  // A spooler command (lpadmin, cupsdisable, cupsreject, ...) run against this
  // scheduler; fails the test when it fails.
  void Run(const std::string& command_line);
  // Sets the queue's printer-state-reasons, as a backend reports them.
  void SetStateReasons(const std::string& queue, const std::vector<std::string>& reasons);
  // Stops the scheduler now (the socket goes away).
  void Stop();
  // Stops it and starts it again on the same folder: its queues and jobs are kept, and
  // a connection to the one before is gone.
  void Restart();
  // The ids of the queue's jobs that are not done (pending, held, being printed).
  std::vector<int> UnfinishedJobs(const std::string& queue) const;

  // The bytes of each finished job of the queue, in job order.
  std::vector<std::string> Jobs(const std::string& queue) const;
  // Waits until the queue has at least `count` finished jobs.
  testing::AssertionResult WaitForJobs(const std::string& queue, std::size_t count,
                                       Timeout timeout = kDefaultTimeout) const;
  pid_t SchedulerPid() const { return pid_; }
  // The scheduler's log, for messages.
  std::string ErrorLog() const;

 private:
  void Start();
  void Launch();

  std::string folder_;
  std::string socket_;
  std::string problem_;
  int port_ = 0;
  bool wants_password_ = false;
  pid_t pid_ = -1;
};

}  // namespace e2e
