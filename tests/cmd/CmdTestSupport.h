#pragma once
// Processes and waits for the interpreter and start-program tests. Their folders lie under
// the build tree (kWorkRoot), which keeps extended attributes.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/WaitUntil.h"

namespace cmdtest {

namespace fs = std::filesystem;

inline const fs::path kWorkRoot = CMD_TEST_WORK_DIR;

// Makes this process the reaper of the detached programs its children start, so the tests
// can find, end and reap them.
void BecomeSubreaper();

// Starts argv[0] (a path) in `directory` without a shell; standard output and error go to the
// given files when set. Answers the process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& directory,
            const fs::path& output = {}, const fs::path& errors = {});

// The processes of the test program that have written "started-<pid>" into `directory`.
std::vector<pid_t> StartedPrograms(const fs::path& directory);
// The lines of that file.
std::vector<std::string> StartedProgramLines(const fs::path& directory, pid_t pid);

bool IsRunning(pid_t pid);
// The parent of a process, or -1.
pid_t ParentOf(pid_t pid);

// Tests that run taskkill skip with this where the run has no process ids of its own
// (RunsIsolated).
inline constexpr const char* kNoOwnProcessIds =
    "taskkill ends every process of its name: this test runs only with process ids of its own "
    "(through tests/run-isolated, as ctest starts it, on a kernel that allows unprivileged user "
    "and PID namespaces)";

}  // namespace cmdtest
