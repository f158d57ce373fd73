/*
 * Ends processes by image name. /proc is scanned for numeric entries, and each candidate is
 * matched by owner, running state and image name. A process handle (pidfd) is then opened on it,
 * the match is checked again, and the signal is sent through that handle. All handles are then
 * polled together for at most five seconds, which sorts the process numbers into ended and
 * remaining. TaskKillCommand parses /f and /im NAME and reports each outcome. It answers 128 when
 * nothing matched, 1 when any process is left, else 0.
 */
#include "platform/cmd/TaskKill.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>

#include "platform/base/AsciiCase.h"
#include "platform/base/HandleOwners.h"
#include "platform/cmd/BatchLine.h"
#include "platform/cmd/Commands.h"

namespace cmd {
namespace {

// One deadline shared by all signalled processes together, not a wait per process.
constexpr int kEndWaitMs = 5000;

// Reads at most 512 bytes, enough for the stat and comm entries read here; answers empty when the
// file cannot be opened.
std::string ReadSmallFile(const std::string& path) {
  OwnedHandle<FILE, std::fclose> file(std::fopen(path.c_str(), "re"));
  if (!file) return {};
  char buffer[512];
  std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
  return std::string(buffer, n);
}

// A process that has ended but is not yet reaped is no longer running.
bool IsRunning(const std::string& procDir) {
  std::string stat = ReadSmallFile(procDir + "/stat");
  // The command name in stat is in parentheses and may itself hold ')' or blanks, so the last ')'
  // is used; the state letter sits two characters after it, as in "12 (a) b) S 1" giving 'S'.
  std::size_t close = stat.rfind(')');
  // An unreadable or cut-short stat counts as not running, so such a process is never signalled.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

std::string ImageName(const std::string& procDir) {
  char target[4096];
  // The kernel marks an unlinked executable with " (deleted)"; stripping it lets "/opt/x/Foo.exe
  // (deleted)" still match as "Foo.exe".
  ssize_t n = ::readlink((procDir + "/exe").c_str(), target, sizeof target);
  // A target that fills the buffer may be cut short, so it is treated as unreadable and the
  // command name is used instead.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
    std::string_view path(target, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted) {
      path.remove_suffix(kDeleted.size());
    }
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }
  std::string comm = ReadSmallFile(procDir + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

bool Matches(pid_t pid, const std::string& imageName) {
  const std::string procDir = "/proc/" + std::to_string(pid);
  struct stat info {};
  // Only processes whose /proc directory belongs to this effective user are considered.
  if (::stat(procDir.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return false;
  return IsRunning(procDir) && EqualsIgnoringAsciiCase(ImageName(procDir), imageName);
}

// The C library's declarations of these two lack C linkage in C++, so the calls go direct.
int OpenProcessHandle(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Sends `signal` through the handle with no signal information and no flags; answers 0 on success.
int SignalProcess(int handle, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0));
}

long ElapsedMs(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

EndedProcesses EndProcessesByImageName(const std::string& imageName, bool force) {
  EndedProcesses result;
  std::vector<std::pair<pid_t, OwnedFd>> signalled;
  OwnedHandle<DIR, ::closedir> proc(::opendir("/proc"));
  if (!proc) return result;
  const pid_t self = ::getpid();
  while (dirent* entry = ::readdir(proc.get())) {
    char* end = nullptr;
    long value = std::strtol(entry->d_name, &end, 10);
    // Skips entries such as "self" or "sys" that are not wholly a positive decimal number.
    if (end == entry->d_name || *end != '\0' || value <= 0) continue;
    const pid_t pid = static_cast<pid_t>(value);
    if (pid == self || !Matches(pid, imageName)) continue;
    // The name is checked again through a handle on the process, so a number reused by a
    // new process in between is never signalled by mistake.
    OwnedFd handle(OpenProcessHandle(pid));
    if (handle.Get() < 0 || !Matches(pid, imageName)) continue;
    // A process whose signal fails is dropped and appears in neither list.
    if (SignalProcess(handle.Get(), force ? SIGKILL : SIGTERM) != 0) continue;
    signalled.emplace_back(pid, std::move(handle));
  }

  // A process handle becomes readable once the process has ended.
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  std::vector<bool> gone(signalled.size(), false);
  // Each round polls only the handles not yet seen to end.
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < signalled.size(); ++i) {
      if (!gone[i]) {
        waiting.push_back({signalled[i].second.Get(), POLLIN, 0});
        index.push_back(i);
      }
    }
    // The time left is measured from one start, so rounds cut short by EINTR or by early endings
    // never stretch the five seconds.
    const long left = kEndWaitMs - ElapsedMs(start);
    if (waiting.empty() || left <= 0) break;
    int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      // Any event, readable or an error flag, counts the process as ended.
      if (waiting[k].revents != 0) gone[index[k]] = true;
    }
  }
  for (std::size_t i = 0; i < signalled.size(); ++i) {
    (gone[i] ? result.ended : result.remaining).push_back(signalled[i].first);
  }
  return result;
}

int TaskKillCommand(const std::vector<Word>& args, const std::string& currentDirectory) {
  bool force = false;
  std::string imageName;
  bool haveName = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].Is("/f")) {
      force = true;
    } else if (args[i].Is("/im") && i + 1 < args.size() && !haveName) {
      imageName = args[++i].SystemText(currentDirectory);
      haveName = true;
    } else {
      std::fprintf(stderr, "ERROR: Invalid argument/option - '%s'.\n",
                   args[i].SystemText(currentDirectory).c_str());
      return 1;
    }
  }
  if (!haveName || imageName.empty()) {
    std::fprintf(stderr, "ERROR: Invalid syntax. /im NAME is required.\n");
    return 1;
  }
  EndedProcesses outcome = EndProcessesByImageName(imageName, force);
  for (pid_t pid : outcome.ended) {
    std::printf("SUCCESS: The process \"%s\" with PID %d has been terminated.\n", imageName.c_str(),
                static_cast<int>(pid));
  }
  for (pid_t pid : outcome.remaining) {
    std::fprintf(stderr, "ERROR: The process \"%s\" with PID %d could not be terminated.\n",
                 imageName.c_str(), static_cast<int>(pid));
  }
  if (outcome.ended.empty() && outcome.remaining.empty()) {
    std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", imageName.c_str());
    // No matching process at all answers 128, apart from the 1 for processes that would not end.
    return 128;
  }
  return outcome.remaining.empty() ? 0 : 1;
}

}  // namespace cmd
