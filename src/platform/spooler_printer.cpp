/*
 * Prints through CUPS by sending one text/plain job over one HTTP connection. Open runs four steps
 * in order, each needing what the one before left behind: the connection and printer address, the
 * printer's readiness, the job number, and a started document whose body stays open. WriteByte
 * then adds bytes to that body, and Close ends it and reads the spooler's answer. The flag
 * sending_ is true only while the body is open, and a failure on the way goes through Fail, which
 * clears it and closes the connection. IPP status codes and printer state reasons are both reduced
 * to pc::PrinterStatus.
 */
#include "platform/spooler_printer.hpp"

#include <cups/cups.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kErrorSuffix = "-error";
constexpr std::string_view kWarningSuffix = "-warning";
constexpr std::string_view kReportSuffix = "-report";

// A state reason is a keyword with an optional severity suffix.
std::pair<std::string_view, std::string_view> SplitReason(std::string_view reason) {
  for (const std::string_view suffix : {kErrorSuffix, kWarningSuffix, kReportSuffix}) {
    // The size must be strictly greater, so a reason that is nothing but a suffix stays whole and
    // the keyword is not left empty. For example, "media-empty-warning" splits into "media-empty"
    // and "-warning".
    if (reason.size() > suffix.size() && reason.ends_with(suffix)) {
      return {reason.substr(0, reason.size() - suffix.size()), suffix};
    }
  }
  return {reason, {}};
}

bool OneOf(std::string_view keyword, std::initializer_list<std::string_view> keywords) {
  return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
}

// The strongest condition a reason names: paper before faults before not ready, as a
// printer that is out of paper is usually stopped too.
int Rank(pc::PrinterStatus status) {
  switch (status) {
    case pc::PrinterStatus::kOutOfPaper: return 3;
    case pc::PrinterStatus::kFault: return 2;
    case pc::PrinterStatus::kNotReady: return 1;
    default: return 0;
  }
}

// The order of the tests decides the result. "offline-report" is not ready although it is only a
// report, "media-empty-warning" is kOk because the severity test comes before the paper test, and
// plain "media-empty" is out of paper.
pc::PrinterStatus StatusFromReason(std::string_view reason) {
  const auto [keyword, suffix] = SplitReason(reason);
  // Warnings and reports leave a printer printing, except the ones that say it is away.
  if (OneOf(keyword, {"offline", "timed-out", "paused", "moving-to-paused", "shutdown", "stopping"})) {
    return pc::PrinterStatus::kNotReady;
  }
  if (suffix == kWarningSuffix || suffix == kReportSuffix) return pc::PrinterStatus::kOk;
  if (OneOf(keyword, {"media-empty", "media-needed"})) return pc::PrinterStatus::kOutOfPaper;
  // An unlisted keyword counts as a fault only when it is marked as an error; without a suffix, as
  // with "none", it falls through to kOk.
  if (OneOf(keyword, {"media-jam", "door-open", "cover-open"}) || suffix == kErrorSuffix) {
    return pc::PrinterStatus::kFault;
  }
  return pc::PrinterStatus::kOk;
}

// No password is asked for: the terminal belongs to the program's screen.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

pc::PrinterStatus StatusOfResponse(ipp_t* response) {
  // Without a response there is no status code to read, so the library's own last error stands in
  // for it.
  const ipp_status_t status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
  return StatusFromIppStatus(status);
}

// Deletes an IPP message on every way out of a scope.
struct Message {
  explicit Message(ipp_t* ipp) : ipp(ipp) {}
  // ippDelete accepts null, so a request that brought no response needs no check. Copying is
  // deleted because two owners would free the same message twice.
  ~Message() { ippDelete(ipp); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ipp_t* ipp;
};

}  // namespace

http_t* ConnectToSpooler(const char* host, int port, int encryption,
                         std::chrono::milliseconds timeout) {
  // The 1 asks for a blocking connection. The timeout is given here in milliseconds and limits
  // only the connecting; the caller owns the result and must close it with httpClose.
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC,
                              static_cast<http_encryption_t>(encryption), 1,
                              static_cast<int>(timeout.count()), nullptr);
  // A connection that makes no progress for the timeout gives up instead of waiting.
  if (http != nullptr) {
    // This limit covers later reads and writes and is in seconds, so 2500 ms becomes 2.5. The
    // callback's 0 tells the library to stop waiting; any other value would make it go on.
    httpSetTimeout(http, static_cast<double>(timeout.count()) / 1000.0,
                   [](http_t*, void*) { return 0; }, nullptr);
  }
  return http;
}

pc::PrinterStatus StatusFromPrinterState(bool stopped, const std::vector<std::string>& reasons) {
  // A stopped printer starts at rank 1, so only a fault or missing paper can replace that. Stopped
  // with "media-empty-error" gives kOutOfPaper, while stopped with "door-open-warning" stays
  // kNotReady.
  pc::PrinterStatus worst = stopped ? pc::PrinterStatus::kNotReady : pc::PrinterStatus::kOk;
  for (const std::string& reason : reasons) {
    const pc::PrinterStatus status = StatusFromReason(reason);
    if (Rank(status) > Rank(worst)) worst = status;
  }
  return worst;
}

pc::PrinterStatus StatusFromIppStatus(int ipp_status) {
  const auto status = static_cast<ipp_status_t>(ipp_status);
  // Success codes are numbered below the redirections, so a success with remarks, such as ignored
  // attributes, is still kOk. Redirections themselves reach the default case and become kIoError.
  if (status < IPP_STATUS_REDIRECTION_OTHER_SITE) return pc::PrinterStatus::kOk;
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
      return pc::PrinterStatus::kUnavailable;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED:
      return pc::PrinterStatus::kRefused;
    case IPP_STATUS_ERROR_TIMEOUT:
    case IPP_STATUS_ERROR_BUSY:
      return pc::PrinterStatus::kNotReady;
    case IPP_STATUS_ERROR_DEVICE:
      return pc::PrinterStatus::kFault;
    default:
      return pc::PrinterStatus::kIoError;
  }
}

SpoolerPrinter::SpoolerPrinter(std::string destination, std::chrono::milliseconds timeout)
    : destination_(std::move(destination)), timeout_(timeout) {}

SpoolerPrinter::~SpoolerPrinter() { Close(); }

pc::PrinterStatus SpoolerPrinter::Open() {
  // A second Open while the document is open keeps the running job instead of starting another.
  if (sending_) return pc::PrinterStatus::kOk;
  cupsSetPasswordCB2(NoPassword, nullptr);
  // The first step that fails ends the loop, so a printer that cannot print now never gets a job.
  // Connect overwrites http_ without closing it, which is right only because Fail and Close both
  // leave it null.
  for (auto step : {&SpoolerPrinter::Connect, &SpoolerPrinter::CheckPrinter,
                    &SpoolerPrinter::CreateJob, &SpoolerPrinter::StartDocument}) {
    const pc::PrinterStatus status = (this->*step)();
    if (status != pc::PrinterStatus::kOk) return Fail(status);
  }
  sending_ = true;
  return pc::PrinterStatus::kOk;
}

namespace {

// An address is used as it was written: printable, no blank.
bool IsPrintableUri(std::string_view uri) {
  return std::all_of(uri.begin(), uri.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative; the cast makes them large, so
    // the upper bound rejects them. An empty string passes, which is why IsQueueName tests for
    // that itself.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f;
  });
}

// A queue name as the spooler allows it: printable, no blank, and none of the
// characters that would change the request it is put into.
bool IsQueueName(std::string_view name) {
  constexpr std::size_t kLongest = 127;
  return !name.empty() && name.size() <= kLongest && IsPrintableUri(name) &&
         name.find_first_of("/\\?'\"#") == std::string_view::npos;
}

}  // namespace

pc::PrinterStatus SpoolerPrinter::Connect() {
  std::array<char, 32> scheme{};
  std::array<char, 256> user{};
  std::array<char, 256> host{};
  std::array<char, 1024> resource{};
  int port = 0;
  http_encryption_t encryption = cupsEncryption();
  const bool is_uri = destination_.starts_with("ipp://") || destination_.starts_with("ipps://");
  if (is_uri) {
    if (!IsPrintableUri(destination_)) return pc::PrinterStatus::kUnavailable;
    // Negative results are failures. Positive ones are only remarks about an address that could
    // still be taken apart, and they are accepted.
    if (httpSeparateURI(HTTP_URI_CODING_NONE, destination_.c_str(), scheme.data(), scheme.size(),
                        user.data(), user.size(), host.data(), host.size(), &port,
                        resource.data(), resource.size()) < HTTP_URI_STATUS_OK) {
      return pc::PrinterStatus::kUnavailable;
    }
    // ipps demands encryption from the start; a plain ipp address keeps the user's CUPS setting.
    if (std::string_view(scheme.data()) == "ipps") encryption = HTTP_ENCRYPTION_ALWAYS;
    printer_uri_ = destination_;
    resource_ = resource.data();
  } else {
    if (!IsQueueName(destination_)) return pc::PrinterStatus::kUnavailable;
    std::array<char, 1024> uri{};
    // The address inside the requests names localhost even when the connection below goes to
    // another server. A queue called "lab" gets the path /printers/lab both here and in resource_.
    httpAssembleURIf(HTTP_URI_CODING_NONE, uri.data(), uri.size(), "ipp", nullptr, "localhost",
                     ippPort(), "/printers/%s", destination_.c_str());
    printer_uri_ = uri.data();
    resource_ = "/printers/" + destination_;
    std::string_view server = cupsServer();
    host = {};
    // At most 255 characters are copied into the zeroed 256, so the name stays terminated.
    std::copy_n(server.begin(), std::min(server.size(), host.size() - 1), host.begin());
    port = ippPort();
  }
  http_ = ConnectToSpooler(host.data(), port, encryption, timeout_);
  return http_ != nullptr ? pc::PrinterStatus::kOk : pc::PrinterStatus::kUnavailable;
}

// A request about this printer, from this user.
ipp_t* SpoolerPrinter::NewRequest(int operation) const {
  // The caller owns the request until cupsDoRequest, which frees it. cupsSendRequest does not, so
  // StartDocument deletes its own.
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(operation));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

pc::PrinterStatus SpoolerPrinter::CheckPrinter() {
  ipp_t* request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Message response(cupsDoRequest(http_, request, resource_.c_str()));
  if (const pc::PrinterStatus status = StatusOfResponse(response.ipp); status != pc::PrinterStatus::kOk) {
    return status;
  }
  ipp_attribute_t* accepting =
      ippFindAttribute(response.ipp, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  // Only an explicit "no" refuses the printer. A missing attribute does not count against it, and
  // likewise a missing printer-state below counts as not stopped.
  if (accepting != nullptr && !ippGetBoolean(accepting, 0)) return pc::PrinterStatus::kUnavailable;
  ipp_attribute_t* state = ippFindAttribute(response.ipp, "printer-state", IPP_TAG_ENUM);
  const bool stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  std::vector<std::string> reasons;
  if (ipp_attribute_t* found = ippFindAttribute(response.ipp, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(found); ++i) reasons.emplace_back(ippGetString(found, i, nullptr));
  }
  return StatusFromPrinterState(stopped, reasons);
}

pc::PrinterStatus SpoolerPrinter::CreateJob() {
  ipp_t* request = NewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kPrintJobName);
  Message response(cupsDoRequest(http_, request, resource_.c_str()));
  if (const pc::PrinterStatus status = StatusOfResponse(response.ipp); status != pc::PrinterStatus::kOk) {
    return status;
  }
  ipp_attribute_t* id = ippFindAttribute(response.ipp, "job-id", IPP_TAG_INTEGER);
  // StartDocument has to name the job, so a success without a job number cannot be continued.
  if (id == nullptr) return pc::PrinterStatus::kIoError;
  job_id_ = ippGetInteger(id, 0);
  return pc::PrinterStatus::kOk;
}

// The one document of the job, of unknown length (sent in chunks), ended by Close.
pc::PrinterStatus SpoolerPrinter::StartDocument() {
  ipp_t* request = NewRequest(IPP_OP_SEND_DOCUMENT);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "text/plain");
  // Marks this document as the job's last, so the job needs no further request to be complete once
  // the body ends.
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  const http_status_t status = cupsSendRequest(http_, request, resource_.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  // "Continue" means the spooler is waiting for the body. Any other status is final, so even an
  // answer that reads as success becomes kIoError: there is no open document to write into.
  if (status == HTTP_STATUS_CONTINUE) return pc::PrinterStatus::kOk;
  Message response(cupsGetResponse(http_, resource_.c_str()));
  const pc::PrinterStatus refused = StatusOfResponse(response.ipp);
  return refused != pc::PrinterStatus::kOk ? refused : pc::PrinterStatus::kIoError;
}

pc::PrinterStatus SpoolerPrinter::WriteByte(std::uint8_t byte) {
  if (!sending_) return pc::PrinterStatus::kUnavailable;
  const char text = static_cast<char>(byte);
  http_status_t status = cupsWriteRequestData(http_, &text, 1);
  // The flush is tried only after the byte was accepted, and its failure is turned into an error
  // status so that both kinds of failure share the path below.
  if (status == HTTP_STATUS_CONTINUE && (byte == '\n' || byte == '\f') && httpFlushWrite(http_) < 0) {
    status = HTTP_STATUS_ERROR;
  }
  if (status == HTTP_STATUS_CONTINUE) return pc::PrinterStatus::kOk;
  // The spooler answered early: its answer says why it takes no more. Without an
  // answer the connection was lost or stalled.
  const bool timed_out = httpError(http_) == ETIMEDOUT;
  // The connection's error was noted before this call because reading the response can change it;
  // it is looked at again afterwards, since the read itself may time out.
  Message response(cupsGetResponse(http_, resource_.c_str()));
  if (response.ipp != nullptr) return Fail(StatusFromIppStatus(ippGetStatusCode(response.ipp)));
  return Fail(timed_out || httpError(http_) == ETIMEDOUT ? pc::PrinterStatus::kNotReady
                                                        : pc::PrinterStatus::kIoError);
}

void SpoolerPrinter::Close() {
  if (sending_) {
    cupsSetPasswordCB2(NoPassword, nullptr);  // kept per thread: this may be another one
    // Asking for the response also sends the empty chunk that ends the body, so it must come
    // before Disconnect; otherwise the document would be cut off unfinished.
    Message response(cupsGetResponse(http_, resource_.c_str()));
    sending_ = false;
  }
  // Reached without an open document too, so Close after a failure, or a second Close from the
  // destructor, only finds a null connection.
  Disconnect();
}

pc::PrinterStatus SpoolerPrinter::Fail(pc::PrinterStatus status) {
  sending_ = false;
  Disconnect();
  // Callers come here only when printing cannot go on, so a kOk, such as an early success answer
  // in WriteByte, must not be passed on as success.
  return status == pc::PrinterStatus::kOk ? pc::PrinterStatus::kIoError : status;
}

void SpoolerPrinter::Disconnect() {
  if (http_ != nullptr) httpClose(http_);
  // Cleared so that a repeated Disconnect does not close the same connection twice.
  http_ = nullptr;
}

}  // namespace platform
