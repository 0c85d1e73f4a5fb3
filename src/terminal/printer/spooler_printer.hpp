#pragma once
// The printer as a print spooler queue (or a printer's IPP address), through the
// spooler's own client library: one text/plain job per run holding exactly the bytes
// a character device would get. The job is created at Open, every byte is part of its
// one document, and Close finishes it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/printer/character_device_printer.hpp"

// The spooler library's own types, declared ahead under its own tag names so that this
// header needs none of its headers.
// NOLINTBEGIN(bugprone-reserved-identifier)
typedef struct _http_s http_t;
typedef struct _ipp_s ipp_t;
// NOLINTEND(bugprone-reserved-identifier)

namespace terminal {

inline constexpr const char* kPrintJobName = "NUMINO";

class ClosingFlag;

// How long the spooler's calls may wait: until the operation's deadline, and no longer
// than until the closing flag is raised (while that is watched). The client library
// waits in short slices and asks after each whether to go on, so no call of it outlasts
// either, however slowly the peer trickles its bytes.
struct SpoolerWait {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline{};
  const ClosingFlag* closing = nullptr;
  bool watch_closing = true;

  void StartOperation(std::chrono::milliseconds timeout) { deadline = Clock::now() + timeout; }
  // The deadline, brought forward once the closing flag is raised: an operation that
  // does not watch the flag (the job's end) still ends within the ending's patience.
  Clock::time_point Deadline() const;
  bool Expired() const { return Clock::now() >= Deadline(); }
  bool GoOn() const;
  int LeftMs() const;
};

// The hard bound under the library's own: a thread that cuts the connection when an
// operation outlasts its deadline (or, stuck, meets the closing flag while that is watched), for
// a peer that trickles its bytes faster than the library's wait slices. The thread is
// started at the first operation and sleeps while none is under way.
class SpoolerWatch {
 public:
  SpoolerWatch() = default;
  ~SpoolerWatch();
  SpoolerWatch(const SpoolerWatch&) = delete;
  SpoolerWatch& operator=(const SpoolerWatch&) = delete;

  // Watches `http`'s connection as `wait` says now, until End. Throws std::system_error
  // when its thread cannot be started.
  void Begin(http_t* http, const SpoolerWait& wait);
  void End();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;  // the connection watched, -1 for none
  SpoolerWait::Clock::time_point begun_{};
  SpoolerWait::Clock::time_point deadline_{};
  const ClosingFlag* closing_ = nullptr;  // watched when not null
  const ClosingFlag* ending_ = nullptr;   // not watched: it brings the deadline forward
  bool stop_ = false;
  std::thread thread_;
};

// Before any other call of the spooler's library, on every thread that calls it: a
// password it wants is never asked for (the terminal belongs to the program's screen);
// the request fails as not authorized instead.
void RefusePasswords();
// Whether the library wanted a password on this thread since the last look.
bool PasswordWasWanted();

// A connection to the spooler at `host` (a name, an address or a socket path) whose
// calls wait as `wait` allows (it must outlive the connection); nullptr when none is
// made. `encryption` is an `http_encryption_t`.
http_t* ConnectToSpooler(const char* host, int port, int encryption, SpoolerWait& wait);

// What a printer's state and state reasons say about printing on it now: kOk, or the
// condition that stops it (out of paper, a fault, not ready).
pc::PrinterStatus StatusFromPrinterState(bool stopped, const std::vector<std::string>& reasons);
// The printer condition behind an IPP status code (`ipp_status_t`).
pc::PrinterStatus StatusFromIppStatus(int ipp_status);

class SpoolerPrinter final : public pc::PrinterDevice {
 public:
  // `destination`: a queue of the spooler (CUPS_SERVER, else the system's), or an
  // ipp:// or ipps:// printer address. `closing` (or null) ends every wait at once when
  // raised, but the job's end. `open_deadline`, when set, is the first Open's deadline
  // (the open began earlier, with the choice of the printer).
  explicit SpoolerPrinter(
      std::string destination, std::chrono::milliseconds timeout = common::kDefaultPrinterTimeout,
      const ClosingFlag* closing = nullptr,
      std::optional<SpoolerWait::Clock::time_point> open_deadline = std::nullopt);
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  // Connects, checks that the printer can print now, creates the job and starts its
  // document.
  pc::PrinterStatus Open() override;
  // Bytes are sent to the spooler at each line feed and form feed, so every printed
  // line is there by its end.
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  // Finishes the document and with it the job. Once the closing flag is raised (also
  // while it waits) the job's end waits briefly: the program is ending by a signal.
  void Close() override;
  std::string JobProblem() const override { return job_problem_; }

  // How long cancelling a job may wait.
  static constexpr std::chrono::milliseconds kCancelPatience{2000};

  // The job, once created (0 before).
  int job_id() const { return job_id_; }

 private:
  pc::PrinterStatus Connect();
  ipp_t* NewRequest(int operation) const;  // operation: an `ipp_op_t`
  pc::PrinterStatus CheckPrinter();
  pc::PrinterStatus CreateJob();
  pc::PrinterStatus StartDocument();
  pc::PrinterStatus Fail(pc::PrinterStatus status);
  pc::PrinterStatus InTime(pc::PrinterStatus status) const;
  void CancelJob();
  void CancelJobIfEmpty();
  bool JobHasNoDocument();
  void Disconnect();

  std::string destination_;
  std::chrono::milliseconds timeout_;
  std::optional<SpoolerWait::Clock::time_point> open_deadline_;
  SpoolerWait wait_;
  SpoolerWatch watch_;
  std::string job_problem_;
  std::string printer_uri_;  // the printer-uri the requests name
  std::string resource_;     // the HTTP resource they are posted to
  http_t* http_ = nullptr;
  int job_id_ = 0;
  bool sending_ = false;  // the document is open
  std::uint64_t bytes_sent_ = 0;
};

}  // namespace terminal
