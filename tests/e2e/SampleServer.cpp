/*
 * Starts and stops the sample HTTPS server through the repository's sample-server script and reads
 * its access log. Start takes the port lock when the test shares the machine's network, stops any
 * server left in the shared folder, writes the optional update list, starts the script and takes
 * the server's addresses from the key=value lines it prints. The destructor stops the script and
 * then releases the lock. AccessLog splits each log line into named fields, and Gets keeps the GET
 * requests for one path.
 */
#include "tests/e2e/SampleServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/Process.h"
#include "tests/e2e/UpdaterRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(E2E_REPO_DIR) + "/scripts/sample-server";
// One folder for the server in each build: its test authority is made once and kept, and a
// server that a crashed test left running is found there and stopped.
const std::string kServerDir = std::string(E2E_WORK_DIR) + "/server";
constexpr int kScriptGuardSeconds = 120;

// The end-to-end port is fixed at build time, so test processes of different builds that
// share one network take turns through a lock file named after it. A process with a network
// of its own has the port to itself.
int LockPort(std::string& error) {
  const std::string path = "/tmp/varno-update-e2e-" + std::to_string(E2E_HTTPS_PORT) + ".lock";
  // Mode 0666 (less the umask), so processes of other users can open the same lock file.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot open the port lock " + path;
    return -1;
  }
  // 3000 tries 100 ms apart: about five minutes of waiting for another build's server before
  // giving up.
  for (int i = 0; i < 3000; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::usleep(100 * 1000);
  }
  ::close(fd);
  error = "another end-to-end server kept the port lock " + path;
  return -1;
}

// The value after `name` and '=' up to the next blank, or up to the closing quote when the
// value is quoted.
std::string Field(const std::string& line, const std::string& name) {
  // The blank before the name keeps it from matching the end of a longer name; a field first on
  // the line, with no blank before it, is not found.
  const std::string key = " " + name + "=";
  size_t at = line.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  if (at < line.size() && line[at] == '"') {
    // A quoted value ends at a quote followed by a blank, so it may hold blanks; the last field
    // ends at the line's last quote. For ` request="GET /a b" status=200` the value is GET /a b.
    size_t end = line.find("\" ", at + 1);
    if (end == std::string::npos) end = line.rfind('"');
    // A lone opening quote (the last quote is the one at `at`) gives an empty value.
    return end > at ? line.substr(at + 1, end - at - 1) : std::string();
  }
  size_t end = line.find(' ', at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int ToInt(const std::string& text) {
  try {
    // Empty or non-numeric text makes stoi throw, so a missing port or status reads as 0.
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::unique_ptr<SampleServer> SampleServer::Start(const ServerOptions& options,
                                                  std::string& error) {
  std::unique_ptr<SampleServer> server(new SampleServer());
  // A process in a network namespace of its own has the port to itself and takes no lock.
  if (!RunsIsolated()) {
    server->lockFd_ = LockPort(error);
    if (server->lockFd_ < 0) return nullptr;
  }
  server->dir_ = kServerDir;

  std::error_code ec;
  fs::create_directories(kServerDir, ec);
  // Stops a server that an earlier run may have left in the same folder; its result is not
  // checked.
  RunProcess({kScript, "stop", "--dir", kServerDir}, {}, {}, kScriptGuardSeconds);

  std::vector<std::string> args = {kScript,
                                   "start",
                                   "--dir",
                                   kServerDir,
                                   "--https-port",
                                   std::to_string(E2E_HTTPS_PORT),
                                   "--offered-version",
                                   options.offeredVersion,
                                   "--updater",
                                   E2E_UPDATER};
  if (options.updateList) {
    const std::string listPath = std::string(E2E_WORK_DIR) + "/up-list.txt";
    std::ofstream list(listPath, std::ios::binary | std::ios::trunc);
    list << *options.updateList;
    if (!list.flush()) {
      error = "cannot write " + listPath;
      return nullptr;
    }
    args.insert(args.end(), {"--list", listPath});
  }
  ProcessResult started = RunProcess(args, {}, {}, kScriptGuardSeconds);
  if (!started.ended || started.exitCode != 0) {
    error = "scripts/sample-server start failed (exit " + std::to_string(started.exitCode) +
            "):\n" + started.output + started.errors;
    return nullptr;
  }

  std::map<std::string, std::string> values;
  std::istringstream lines(started.output);
  // Each line holding '=' is split at the first '='; a later line with the same key replaces the
  // earlier value.
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  server->httpsUrl_ = values["https_url"];
  server->httpUrl_ = values["http_url"];
  server->caFile_ = values["ca_file"];
  server->accessLog_ = values["access_log"];
  server->docroot_ = values["docroot"];
  // Only these three are required; http_url and docroot may be left empty.
  if (server->httpsUrl_.empty() || server->caFile_.empty() || server->accessLog_.empty()) {
    error = "scripts/sample-server start printed no addresses:\n" + started.output;
    return nullptr;
  }
  return server;
}

SampleServer::~SampleServer() {
  // dir_ is set only once the lock is held, so a Start that fails after that point still stops the
  // script here when the object is freed.
  if (!dir_.empty()) RunProcess({kScript, "stop", "--dir", dir_}, {}, {}, kScriptGuardSeconds);
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::vector<AccessLogEntry> SampleServer::AccessLog() const {
  std::vector<AccessLogEntry> entries;
  std::ifstream log(accessLog_);
  for (std::string line; std::getline(log, line);) {
    AccessLogEntry entry;
    entry.scheme = Field(line, "scheme");
    entry.port = ToInt(Field(line, "port"));
    entry.request = Field(line, "request");
    entry.protocol = Field(line, "protocol");
    entry.status = ToInt(Field(line, "status"));
    entry.range = Field(line, "range");
    entry.userAgent = Field(line, "user_agent");
    entry.accept = Field(line, "accept");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<AccessLogEntry> SampleServer::Gets(const std::string& path) const {
  std::vector<AccessLogEntry> gets;
  const std::string start = "GET " + path + " ";
  for (AccessLogEntry& entry : AccessLog()) {
    // The blank after the path keeps "/up.txt" from matching "/up.txt.bak" or "/up.txt?x".
    if (entry.request.starts_with(start)) gets.push_back(std::move(entry));
  }
  return gets;
}

}  // namespace e2e
