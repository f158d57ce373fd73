/*
 * Starts, waits for and ends the tests' child processes. EnvironmentWith builds the "name=value"
 * list that StartChild passes to execvpe. WaitForExit polls the pid that StartChild returns and
 * reaps it. EndProcess sends SIGKILL and then reaps through WaitForExit, so a child ended either
 * way leaves no zombie.
 */
#include "tests/support/Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/WaitUntil.h"

extern char** environ;

std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : variables) {
      // Comparing with the name plus "=" keeps prefixes apart: for the name "A", the entry "AB=1"
      // compares "AB" with "A=", so it is kept.
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) entries.push_back(std::move(entry));
  }
  // The given variables come after every inherited entry, none of which shares their names.
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

pid_t StartChild(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment, int output, int errors,
                 int handOver) {
  if (argv.empty()) return -1;
  // Everything the child needs is prepared here: between fork and exec it only calls
  // async-signal-safe functions.
  std::vector<std::string> args = argv, env = environment;
  std::vector<char*> argp, envp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  const std::string dir = directory.string();

  const pid_t pid = ::fork();
  // The parent returns here: a failed fork gives -1, a successful one gives the child's pid.
  if (pid != 0) return pid < 0 ? -1 : pid;
  const int devNull = ::open("/dev/null", O_RDWR);
  ::dup2(devNull, STDIN_FILENO);
  ::dup2(output >= 0 ? output : devNull, STDOUT_FILENO);
  ::dup2(errors >= 0 ? errors : devNull, STDERR_FILENO);
  if (handOver == 3) {
    ::fcntl(3, F_SETFD, 0);  // dup2 onto itself would leave it closing on exec
  } else if (handOver >= 0) {
    ::dup2(handOver, 3);
  }
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
  ::execvpe(argp[0], argp.data(), envp.data());
  ::_exit(127);
}

std::optional<int> WaitForExit(pid_t pid, int seconds) {
  int status = 0;
  pid_t result = 0;
  // With WNOHANG, waitpid answers 0 while the child still runs. The wait therefore ends when it
  // answers the pid, or -1 for a process that is not a child.
  WaitUntil([&] { return (result = ::waitpid(pid, &status, WNOHANG)) != 0; }, seconds);
  if (result != pid) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // This matches the shells' convention: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

void EndProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  // Reaps the killed child. For a process that is not a child, waitpid fails at once and nothing
  // is waited for.
  WaitForExit(pid, 10);
}
