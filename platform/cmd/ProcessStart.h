#pragma once
// Starting another program without a shell: the argument vector goes to the program as it is.

#include <string>
#include <vector>

namespace cmd {

// What to run: the file at `path`, or, when `fd` is not negative, the executable open on it
// (a sealed in-memory copy, say); `path` is then unused.
struct ProgramImage {
  std::string path;
  int fd = -1;
};

// Starts the program with `argv` in the current directory and this process's environment.
// Without `wait` the program is detached: it runs in a session of its own with its standard
// streams on /dev/null, is no child of the caller and outlives it; the call returns once the
// program is running, and after one second at most when it is slow to get there. With `wait`
// the program keeps the caller's standard streams and the call returns when it has ended.
// Answers whether the program was started; `error` gets the errno of a failure.
bool StartProgram(const ProgramImage& image, const std::vector<std::string>& argv, bool wait,
                  int& error);

}  // namespace cmd
