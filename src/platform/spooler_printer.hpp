#pragma once
// The printer as a print spooler queue (or a printer's IPP address), through the
// spooler's own client library: one text/plain job per run holding exactly the bytes
// a character device would get. The job is created at Open, every byte is part of its
// one document, and Close finishes it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/character_device_printer.hpp"

typedef struct _http_s http_t;
typedef struct _ipp_s ipp_t;

namespace platform {

inline constexpr const char* kPrintJobName = "NUMINO";

// A connection to the spooler at `host` (a name, an address or a socket path) that
// gives up when it makes no progress for `timeout`; nullptr when none is made.
// `encryption` is an `http_encryption_t`.
http_t* ConnectToSpooler(const char* host, int port, int encryption,
                         std::chrono::milliseconds timeout);

// What a printer's state and state reasons say about printing on it now: kOk, or the
// condition that stops it (out of paper, a fault, not ready).
pc::PrinterStatus StatusFromPrinterState(bool stopped, const std::vector<std::string>& reasons);
// The printer condition behind an IPP status code (`ipp_status_t`).
pc::PrinterStatus StatusFromIppStatus(int ipp_status);

class SpoolerPrinter final : public pc::PrinterDevice {
 public:
  // `destination`: a queue of the spooler (CUPS_SERVER, else the system's), or an
  // ipp:// or ipps:// printer address.
  explicit SpoolerPrinter(std::string destination,
                          std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  ~SpoolerPrinter() override;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  // Connects, checks that the printer can print now, creates the job and starts its
  // document.
  pc::PrinterStatus Open() override;
  // Bytes are sent to the spooler at each line feed and form feed, so every printed
  // line is there by its end.
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  // Finishes the document and with it the job.
  void Close() override;

  // The job, once created (0 before).
  int job_id() const { return job_id_; }

 private:
  pc::PrinterStatus Connect();
  ipp_t* NewRequest(int operation) const;  // operation: an `ipp_op_t`
  pc::PrinterStatus CheckPrinter();
  pc::PrinterStatus CreateJob();
  pc::PrinterStatus StartDocument();
  pc::PrinterStatus Fail(pc::PrinterStatus status);
  void Disconnect();

  std::string destination_;
  std::chrono::milliseconds timeout_;
  std::string printer_uri_;  // the printer-uri the requests name
  std::string resource_;     // the HTTP resource they are posted to
  http_t* http_ = nullptr;
  int job_id_ = 0;
  bool sending_ = false;  // the document is open
};

}  // namespace platform
