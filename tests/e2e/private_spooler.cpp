/*
 * Builds a complete CUPS setup in a temporary folder and runs a scheduler on it, so that a test
 * can print and read back the bytes. The constructor checks what the machine offers, makes the
 * folder, writes the configuration and launches the process; a failure on the way is kept as text
 * in `problem_`, which decides whether the object counts as ready. Queues made here send jobs
 * through a small shell backend into a folder per queue, and the job readers look only at that
 * folder, not at the scheduler. Administration and job queries go over the scheduler's local
 * socket, so they need it running.
 */
#include "private_spooler.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kScheduler = "/usr/sbin/cupsd";
constexpr const char* kSystemServerBin = "/usr/lib/cups";

// The backend: listed with no arguments; for a job it writes the document to
// <folder>/<job id> and renames it to <job id>.job once complete, so a test never
// reads half a job.
constexpr const char* kCaptureBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture to a file\"'; exit 0; fi\n"
    "out=\"${DEVICE_URI#capture:}/$1\"\n"
    "cat ${6:-} > \"$out\" && mv \"$out\" \"$out.job\"\n";

// A file that cannot be opened reads as an empty string, so ErrorLog() can be called before the
// scheduler has written a log.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view text, fs::perms perms) {
  // The temporary stream is closed at the end of this statement, so the text is on file before the
  // permissions change.
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// The scheduler runs as user lp and must reach what it is given.
constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
// Mode 1777, as /tmp has: processes running as lp can create files in these folders although the
// test's user owns them.
constexpr fs::perms kShared = fs::perms::all | fs::perms::sticky_bit;

// Every path the scheduler writes to lies under `d`. ServerBin points at the folder of links that
// Start() builds, which is how the capture backend is found beside the system's own programs.
std::string FilesConf(const std::string& d) {
  return "FileDevice Yes\nServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
         "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool\nErrorLog " + d +
         "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
         "/log/page_log\nDataDir /usr/share/cups\nServerBin " + d +
         "/lib\nUser lp\nGroup lp\nSystemGroup root\n";
}

// A TCP port nobody listens on now (the scheduler takes it a moment later).
int FreePort() {
  // Binding to port 0 lets the kernel choose a free port, and getsockname() tells which. The
  // result is 0 if either call fails, and SchedulerConf() then writes no TCP line.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// With `wants_password`, the operations a printing client makes need a user name and
// password (the test's own root commands, which set up queues, do not).
std::string SchedulerConf(const std::string& socket, int port, bool wants_password) {
  const std::string tcp = port > 0 ? "Listen 127.0.0.1:" + std::to_string(port) + "\n" : "";
  // The operations named in the first Limit ask for a valid user; the others fall to "Limit All",
  // which asks for none, so lpadmin works without a password.
  const std::string policy =
      wants_password
          ? "DefaultAuthType Basic\n<Policy default>\n"
            "<Limit CUPS-Get-Default Get-Printer-Attributes Create-Job Print-Job Send-Document>\n"
            "AuthType Basic\nRequire valid-user\nOrder deny,allow\n</Limit>\n"
            "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n"
          : "";
  return tcp + "Listen " + socket + "\nWebInterface No\nBrowsing No\nLogLevel debug\n" + policy +
         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
         "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n";
}

}  // namespace

// Each early return leaves `folder_` empty and `pid_` at -1, so the destructor then has nothing to
// stop or remove.
PrivateSpooler::PrivateSpooler(bool on_a_port, bool wants_password)
    : wants_password_(wants_password) {
  if (access(kScheduler, X_OK) != 0) {
    problem_ =
        std::string("no print scheduler here (") + kScheduler + " is missing: install cups-daemon)";
    return;
  }
  if (getpwnam("lp") == nullptr) {
    problem_ = "no user lp for the print scheduler to run as";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "numino-spooler-XXXXXX").string();
  // mkdtemp() replaces the X's inside `pattern` itself, so afterwards the string holds the real
  // folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    problem_ = "mkdtemp failed";
    return;
  }
  folder_ = pattern;
  socket_ = folder_ + "/cups.sock";
  // The port must be known before Start(), which writes it into cupsd.conf.
  if (on_a_port) port_ = FreePort();
  Start();
}

PrivateSpooler::~PrivateSpooler() {
  // The scheduler has to be gone before its folder is removed, or it could still write there. The
  // error code keeps remove_all() from throwing out of a destructor.
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

void PrivateSpooler::Start() {
  const fs::path d = folder_;
  // mkdtemp() makes the folder with mode 0700, which user lp could not enter.
  fs::permissions(d, kOpen);
  for (const char* sub : {"spool", "cache", "state", "log", "jobs"}) {
    fs::create_directory(d / sub);
    fs::permissions(d / sub, kShared);
  }
  fs::create_directories(d / "lib" / "backend");
  for (const auto& entry : fs::directory_iterator(kSystemServerBin)) {
    const auto name = entry.path().filename();
    // "backend" is left out because it must be a real folder here: the capture script is added to
    // it, which a link to the system's folder would not allow without touching the system.
    if (name != "backend") fs::create_symlink(entry.path(), d / "lib" / name);
  }
  for (const auto& entry : fs::directory_iterator(fs::path(kSystemServerBin) / "backend")) {
    fs::create_symlink(entry.path(), d / "lib" / "backend" / entry.path().filename());
  }
  WriteFile(d / "lib" / "backend" / "capture", kCaptureBackend, kOpen);
  WriteFile(d / "cups-files.conf", FilesConf(folder_), kOpen & ~fs::perms::owner_exec);
  WriteFile(d / "cupsd.conf", SchedulerConf(socket_, port_, wants_password_),
            kOpen & ~fs::perms::owner_exec);
  Launch();
}

// Expects the folder and both configuration files to exist, and so serves the first start and a
// restart alike.
void PrivateSpooler::Launch() {
  const fs::path d = folder_;
  const std::string conf = (d / "cupsd.conf").string();
  const std::string files = (d / "cups-files.conf").string();
  // With -f the scheduler stays in the foreground, so the spawned pid is the scheduler's own, the
  // one Stop() signals and waits for. `argv` points into these strings, which must not change
  // until the spawn.
  std::vector<std::string> args = {kScheduler, "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, kScheduler, nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    problem_ = "the print scheduler did not start";
    return;
  }
  // Ready once it answers on its socket.
  const auto until = Clock::now() + kDefaultTimeout;
  while (Clock::now() < until) {
    if (http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                                    1000, nullptr)) {
      httpClose(http);
      return;
    }
    // A scheduler that has already exited ends the wait early. This call also reaps it, so `pid_`
    // is cleared lest Stop() signal a number that may since belong to another process.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    poll(nullptr, 0, 20);
  }
  problem_ = "the print scheduler did not come up: " + ErrorLog();
}

// Start() is not repeated: its links already exist, and making them again would throw. The socket
// path and port stay the same.
void PrivateSpooler::Restart() {
  Stop();
  Launch();
}

// An empty result means no unfinished jobs, but also no connection or no answer.
std::vector<int> PrivateSpooler::UnfinishedJobs(const std::string& queue) const {
  std::vector<int> ids;
  http_t* http =
      httpConnect2(socket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return ids;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  const std::string uri = "ipp://localhost/printers/" + queue;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-id");
  // cupsDoRequest() frees the request, so only the response is deleted below.
  ipp_t* response = cupsDoRequest(http, request, "/");
  for (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); id != nullptr;
       id = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
    ids.push_back(ippGetInteger(id, 0));
  }
  ippDelete(response);
  httpClose(http);
  return ids;
}

void PrivateSpooler::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waiting for the exit, not just sending the signal, lets Restart() launch on the same socket
  // and folder at once. A second Stop() returns at the top.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// LPDEST and PRINTER could otherwise bring in a default queue from the environment the tests run
// in. `more` is applied last, so it can override any of these.
Env PrivateSpooler::ClientEnv(const Env& more) const {
  Env env = {{"CUPS_SERVER", socket_},
             {"HOME", folder_},
             {"CUPS_SERVERROOT", folder_},
             {"LPDEST", kUnset},
             {"PRINTER", kUnset}};
  for (const auto& [name, value] : more) env[name] = value;
  return env;
}

// The command line goes to the shell unquoted, so its arguments are split there. A failed ASSERT
// returns from this function only; the calling test goes on unless it checks.
void PrivateSpooler::Run(const std::string& command_line) {
  const std::string full = "CUPS_SERVER='" + socket_ + "' HOME='" + folder_ +
                           "' CUPS_SERVERROOT='" + folder_ + "' " + command_line + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  ASSERT_EQ(status, 0) << command_line << ": " << output;
}

void PrivateSpooler::AddQueue(const std::string& queue) {
  const fs::path out = fs::path(folder_) / "jobs" / queue;
  fs::create_directory(out);
  fs::permissions(out, kShared);
  // The backend strips "capture:" from this URI to get its folder: job 7 of queue "office" is
  // written to jobs/office/7 and ends as jobs/office/7.job.
  Run("lpadmin -p " + queue + " -E -v capture:" + out.string());
}

void PrivateSpooler::SetStateReasons(const std::string& queue,
                                     const std::vector<std::string>& reasons) {
  http_t* http =
      httpConnect2(socket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  ASSERT_NE(http, nullptr) << "the print scheduler does not answer";
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  const std::string uri = "ipp://localhost/printers/" + queue;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  std::vector<const char*> values;
  for (const auto& reason : reasons) values.push_back(reason.c_str());
  ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                static_cast<int>(values.size()), nullptr, values.data());
  ipp_t* response = cupsDoRequest(http, request, "/admin/");
  // Without a response the status comes from the library's last error. The successful IPP codes
  // all lie below the redirection codes, so the check further down accepts each of them.
  const ipp_status_t status = response != nullptr ? ippGetStatusCode(response) : cupsLastError();
  ippDelete(response);
  httpClose(http);
  ASSERT_LT(status, IPP_STATUS_REDIRECTION_OTHER_SITE)
      << ippErrorString(status) << ": " << cupsLastErrorString();
}

std::vector<std::string> PrivateSpooler::Jobs(const std::string& queue) const {
  // Keyed by number because a folder is listed in no fixed order and names would sort as text:
  // 9.job must come before 10.job.
  std::map<int, std::string> by_id;
  const fs::path out = fs::path(folder_) / "jobs" / queue;
  std::error_code error;
  // With the error code, a queue that has no folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(out, error)) {
    if (entry.path().extension() != ".job") continue;
    by_id[std::atoi(entry.path().stem().c_str())] = ReadFile(entry.path());
  }
  std::vector<std::string> jobs;
  for (auto& [id, bytes] : by_id) jobs.push_back(std::move(bytes));
  return jobs;
}

testing::AssertionResult PrivateSpooler::WaitForJobs(const std::string& queue, std::size_t count,
                                                     Timeout timeout) const {
  const auto until = Clock::now() + timeout;
  for (;;) {
    const auto jobs = Jobs(queue);
    // Looked at before the deadline, so even a zero timeout checks once. More jobs than `count`
    // also pass.
    if (jobs.size() >= count) return testing::AssertionSuccess();
    if (Clock::now() >= until) {
      return testing::AssertionFailure()
             << "queue " << queue << ": waited for " << count << " finished jobs, got "
             << jobs.size() << "\n--- scheduler log (end) ---\n"
             << ErrorLog();
    }
    poll(nullptr, 0, 20);
  }
}

std::string PrivateSpooler::ErrorLog() const {
  const std::string log = ReadFile(fs::path(folder_) / "log" / "error_log");
  constexpr std::size_t kTail = 4000;
  // Keeps the last 4000 bytes: of a log of 10000, those from offset 6000 on, which may begin in
  // the middle of a line.
  return log.size() > kTail ? log.substr(log.size() - kTail) : log;
}

}  // namespace e2e
