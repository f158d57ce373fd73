#pragma once
// Runs a program as a child process and collects what it prints.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct ProcessResult {
  bool started = false;  // false: no child process could be made
  bool ended = false;    // false: it was killed at the guard's limit
  int exitCode = -1;     // its exit code (127: it could not be run; 128 + n: signal n)
  std::string output;
  std::string errors;
};

// Runs argv[0] (searched in PATH when it names no folder) with the arguments that follow, in
// `directory`, with this process's environment and `environment` set over it. Waits until it
// ends; kills it when it has not ended after `guardSeconds`.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         int guardSeconds);

}  // namespace e2e
