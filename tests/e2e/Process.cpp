/*
 * Runs a child with its output and errors on two close-on-exec pipes, then loops: waits up to 100
 * ms for data, appends what is readable, and checks with a non-blocking waitpid whether the child
 * ended, killing it once the guard's time has passed. Fd owns each descriptor, so every early
 * return closes the pipes. Drain closes a pipe at its end; from then on its descriptor is -1 and
 * it is skipped. After the child ends, what is left in the pipes is read without waiting.
 */
#include "tests/e2e/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tests/support/Processes.h"

namespace e2e {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  // O_CLOEXEC closes these descriptors in any program this process starts with exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  return true;
}

// Reads what is waiting on the open pipes into their strings; closes a pipe at its end.
void Drain(Fd& out, std::string& output, Fd& err, std::string& errors, int waitMs) {
  pollfd fds[2] = {{out.Get(), POLLIN, 0}, {err.Get(), POLLIN, 0}};
  // Nothing ready within waitMs, or poll failed: nothing is read this round. A closed pipe's -1 is
  // ignored by poll.
  if (::poll(fds, 2, waitMs) <= 0) return;
  Fd* pipes[2] = {&out, &err};
  std::string* sinks[2] = {&output, &errors};
  for (int i = 0; i < 2; ++i) {
    if (pipes[i]->Get() < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[4096];
    ssize_t n = ::read(pipes[i]->Get(), buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      pipes[i]->Close();
    }
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         int guardSeconds) {
  ProcessResult result;
  if (argv.empty()) return result;

  Fd outRead, outWrite, errRead, errWrite;
  if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) return result;

  const pid_t pid =
      StartChild(argv, directory, EnvironmentWith(environment), outWrite.Get(), errWrite.Get());
  if (pid < 0) return result;
  result.started = true;
  // The parent's write ends are closed so each pipe reaches end of file once the child's copies
  // close.
  outWrite.Close();
  errWrite.Close();

  // <chrono> is left out: its unit suffixes have no code page 936 form.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole seconds only: started at 10.9 s, the limit with a 120 s guard is 130, and the kill comes
  // once the clock reads 131.0 s, 120.1 s later.
  const time_t limit = now.tv_sec + guardSeconds;
  int status = 0;
  for (;;) {
    Drain(outRead, result.output, errRead, result.errors, 100);
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // Killed: ended stays false and exitCode stays -1.
      result.errors += "\n[killed: still running after the guard's limit]\n";
      return result;
    }
  }
  // What the child wrote before it ended; a grandchild that keeps the pipe open is not
  // waited for.
  for (int i = 0; i < 1000 && (outRead.Get() >= 0 || errRead.Get() >= 0); ++i) {
    // Each round reads without waiting; the loop stops at the first round that adds no bytes, or
    // after 1000 rounds.
    size_t before = result.output.size() + result.errors.size();
    Drain(outRead, result.output, errRead, result.errors, 0);
    if (result.output.size() + result.errors.size() == before) break;
  }
  result.ended = true;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Ended by a signal: 128 plus its number, so SIGKILL (9) gives 137.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace e2e
