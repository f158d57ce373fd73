/*
 * Starts programs without a shell and inspects processes through /proc and through the
 * "started-<pid>" files the test program leaves in its directory. Spawn applies the working
 * directory and output files as spawn file actions. StartedPrograms turns those file names into
 * process ids, and StartedProgramLines reads one such file. BecomeSubreaper has to run before a
 * child starts detached programs, or they cannot be reaped here.
 */
#include "tests/cmd/CmdTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace cmdtest {

void BecomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

pid_t Spawn(const std::vector<std::string>& argv, const fs::path& directory, const fs::path& output,
            const fs::path& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] is taken as a path and not searched for in PATH; the child gets this process's
  // environment.
  if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<pid_t> StartedPrograms(const fs::path& directory) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    // Skips the eight characters of "started-", so "started-1234" gives 1234.
    if (name.rfind("started-", 0) == 0) pids.push_back(std::atoi(name.c_str() + 8));
  }
  return pids;
}

std::vector<std::string> StartedProgramLines(const fs::path& directory, pid_t pid) {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(directory / ("started-" + std::to_string(pid))));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

bool IsRunning(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold spaces or ')', so fields are read after the last ')':
  // the state letter at +2 and the parent id at +4; a zombie (Z) or dead (X) process counts as not
  // running.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

pid_t ParentOf(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return -1;
  return std::atoi(stat.c_str() + close + 4);
}

}  // namespace cmdtest
