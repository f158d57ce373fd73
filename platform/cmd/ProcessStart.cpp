#include "platform/cmd/ProcessStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/base/HandleOwners.h"

extern char** environ;

namespace cmd {
namespace {

constexpr int kReadyWaitMs = 1000;

// Between fork and exec only async-signal-safe calls are made: the caller may have threads.
[[noreturn]] void ReportAndExit(int reportFd, int error) {
  ssize_t ignored = ::write(reportFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

void ResetSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void ExecProgram(const ProgramImage& image, char* const* argv, int reportFd) {
  ResetSignals();
  // Descriptors the caller left inheritable are not handed on to a program that may
  // outlive it.
  ::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);
  if (image.fd >= 0) {
    ::execveat(image.fd, "", argv, environ, AT_EMPTY_PATH);
  } else {
    ::execve(image.path.c_str(), argv, environ);
  }
  ReportAndExit(reportFd, errno);
}

[[noreturn]] void DetachAndExec(const ProgramImage& image, char* const* argv, int reportFd) {
  if (::setsid() < 0) ReportAndExit(reportFd, errno);
  int devNull = ::open("/dev/null", O_RDWR);
  if (devNull < 0) ReportAndExit(reportFd, errno);
  ::dup2(devNull, STDIN_FILENO);
  ::dup2(devNull, STDOUT_FILENO);
  ::dup2(devNull, STDERR_FILENO);
  if (devNull > STDERR_FILENO) ::close(devNull);
  // The second fork leaves the program without a parent here: init (or the nearest
  // subreaper) reaps it, and it never becomes the caller's zombie.
  pid_t pid = ::fork();
  if (pid < 0) ReportAndExit(reportFd, errno);
  if (pid > 0) ::_exit(0);
  ExecProgram(image, argv, reportFd);
}

// Waits for the report pipe to close (exec succeeded) or to carry an errno, at most
// `limitMs`; a program that is still on its way at the limit counts as started.
bool AwaitReport(int readFd, int limitMs, int& error) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (limitMs >= 0 && elapsed >= limitMs) return true;
    pollfd pfd{readFd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, limitMs < 0 ? -1 : static_cast<int>(limitMs - elapsed));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return true;
    int reported = 0;
    ssize_t n = ::read(readFd, &reported, sizeof reported);
    if (n < 0 && errno == EINTR) continue;
    if (n == static_cast<ssize_t>(sizeof reported)) {
      error = reported;
      return false;
    }
    return true;
  }
}

}  // namespace

bool StartProgram(const ProgramImage& image, const std::vector<std::string>& argv, bool wait,
                  int& error) {
  error = 0;
  if (argv.empty() || (image.fd < 0 && image.path.empty())) {
    error = ENOENT;
    return false;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = errno;
    return false;
  }
  OwnedFd readEnd(fds[0]);
  OwnedFd writeEnd(fds[1]);

  pid_t pid = ::fork();
  if (pid < 0) {
    error = errno;
    return false;
  }
  if (pid == 0) {
    if (wait) ExecProgram(image, argp.data(), writeEnd.Get());
    DetachAndExec(image, argp.data(), writeEnd.Get());
  }
  writeEnd.Close();

  if (wait) {
    bool started = AwaitReport(readEnd.Get(), -1, error);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return started;
  }
  // The middle process ends at once, so this wait is short.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return AwaitReport(readEnd.Get(), kReadyWaitMs, error);
}

}  // namespace cmd
