#pragma once
// Child processes of the tests: started with an environment of their own, waited for and ended.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// This process's environment with `variables` set over it, as "name=value" entries.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& variables);

// Starts argv[0] (searched in PATH when it names no folder) with the arguments that follow, in
// `directory` (the current one when empty), with `environment` ("name=value" entries). Its
// standard input is /dev/null, and so are its output and errors unless `output` and `errors`
// name descriptors for them; `handOver`, when not -1, becomes its descriptor 3. Answers the
// process id, or -1. The child runs 126 when it cannot enter the folder, 127 when the program
// cannot be run.
pid_t StartChild(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                 const std::vector<std::string>& environment, int output = -1, int errors = -1,
                 int handOver = -1);

// Waits up to `seconds` for the child to end; its exit code, or 128 + the signal; nothing
// when it is still running or is no child (any more).
std::optional<int> WaitForExit(pid_t pid, int seconds = 60);

// Ends a process (SIGKILL) and reaps it when it is a child.
void EndProcess(pid_t pid);
