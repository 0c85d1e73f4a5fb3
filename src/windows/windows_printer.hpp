#pragma once
// The printer on Windows: a Windows printer through the spooler (one RAW job per run,
// each line handed over as it ends, the job finished on every way out and cancelled
// when nothing was printed), or a port or file written byte by byte. The user's
// printer is chosen at the first print; every operation on it (the open with the
// job's creation, each byte, the job's end) runs under one deadline on a thread of its
// own, so no printer can hold the program longer than the timeout.
#include <windows.h>
#include <winspool.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/printer_device.hpp"

namespace windows {

// A Windows printer by name, through the spooler.
class SpoolerPrinter final : public pc::PrinterDevice {
 public:
  explicit SpoolerPrinter(std::wstring name) : name_(std::move(name)) {}
  ~SpoolerPrinter() override { Close(); }
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

  pc::PrinterStatus Open() override;
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;
  std::string JobProblem() const override { return problem_; }

 private:
  pc::PrinterStatus HandOver();

  std::wstring name_;
  HANDLE printer_ = nullptr;
  bool job_begun_ = false;
  bool wrote_ = false;  // the spooler took bytes of this job
  std::vector<std::uint8_t> line_;
  std::string problem_;
};

// A port (LPT1, COM1, PRN) or a file, written one byte at a time.
class PortPrinter final : public pc::PrinterDevice {
 public:
  PortPrinter(std::wstring name, bool is_file) : name_(std::move(name)), is_file_(is_file) {}
  ~PortPrinter() override { Close(); }
  PortPrinter(const PortPrinter&) = delete;
  PortPrinter& operator=(const PortPrinter&) = delete;

  pc::PrinterStatus Open() override;
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;

 private:
  std::wstring name_;
  bool is_file_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The printer's condition for a Windows error code.
pc::PrinterStatus StatusOfError(DWORD error);

// The user's printer (NUMINO_PRINTER, else the default printer), each operation under
// the deadline. Its calls may come from two threads: the program's, and the console's
// control handler, which finishes the job when the console is closed.
class UsersPrinter final : public pc::PrinterDevice {
 public:
  explicit UsersPrinter(std::chrono::milliseconds timeout);
  ~UsersPrinter() override;
  UsersPrinter(const UsersPrinter&) = delete;
  UsersPrinter& operator=(const UsersPrinter&) = delete;

  pc::PrinterStatus Open() override;
  pc::PrinterStatus WriteByte(std::uint8_t byte) override;
  void Close() override;
  std::string JobProblem() const override;
  // Finishes what was printed for good: bytes sent after it are dropped. Returns
  // JobProblem().
  std::string CloseForGood();

 private:
  struct Worker;
  // Runs `operation` on the worker; kNotReady (Device timeout) when it is not done by
  // the deadline. It still runs on then, and the next operation waits its turn under
  // its own deadline.
  pc::PrinterStatus Run(std::function<pc::PrinterStatus()> operation);

  std::chrono::milliseconds timeout_;
  mutable std::mutex mutex_;
  std::shared_ptr<Worker> worker_;
  std::shared_ptr<pc::PrinterDevice> device_;
  bool closed_for_good_ = false;
  std::string problem_;
};

}  // namespace windows
