/*
 * Sets up run directories for the end-to-end updater and runs it there. Make creates a temporary
 * folder under the build tree and copies the updater in as "update.exe"; MakeNamed moves that copy
 * into a subfolder of the given name. Run hands the directory, CA file, answer and launcher to
 * RunUpdaterIn, which starts the updater and wraps what it printed in a RunResult. Values, Value
 * and Last read "name=value" lines from that output. A directory is kept, with its path printed,
 * when the current test has failed.
 */
#include "tests/e2e/UpdaterRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/Process.h"

namespace e2e {

namespace fs = std::filesystem;

// Only the pointer type changes; the bytes pass through unchanged.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::vector<std::string> RunResult::Values(const std::string& name) const {
  std::vector<std::string> values;
  std::istringstream lines(output);
  const std::string key = name + "=";
  for (std::string line; std::getline(lines, line);) {
    // The key includes "=", so asking for "item" skips "items=6"; for output "title=A", "items=6",
    // "title=B", Values("title") gives {"A", "B"}.
    if (line.compare(0, key.size(), key) == 0) values.push_back(line.substr(key.size()));
  }
  return values;
}

std::string RunResult::Value(const std::string& name) const {
  std::vector<std::string> values = Values(name);
  // An empty string stands both for a missing name and for an empty value.
  return values.empty() ? std::string() : values.front();
}

std::string RunResult::Last(const std::string& name) const {
  std::vector<std::string> values = Values(name);
  return values.empty() ? std::string() : values.back();
}

std::unique_ptr<UpdaterRunDirectory> UpdaterRunDirectory::Make(std::string& error) {
  // Run directories lie in the build tree rather than in /tmp, which may be a file system
  // without the extended attributes that hold the hidden attribute.
  const fs::path runs = fs::path(E2E_WORK_DIR) / "runs";
  std::unique_ptr<TempDirectory> folder;
  try {
    folder = std::make_unique<TempDirectory>(runs);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  std::unique_ptr<UpdaterRunDirectory> run(new UpdaterRunDirectory(std::move(folder)));
  std::error_code ec;
  fs::copy_file(E2E_UPDATER, run->path_ / "update.exe", ec);
  if (ec) {
    error = "cannot copy " + std::string(E2E_UPDATER) + ": " + ec.message();
    return nullptr;
  }
  return run;
}

std::unique_ptr<UpdaterRunDirectory> UpdaterRunDirectory::MakeNamed(const std::string& name,
                                                                    std::string& error) {
  std::unique_ptr<UpdaterRunDirectory> run = Make(error);
  if (run == nullptr) return nullptr;
  std::error_code ec;
  const fs::path named = run->path_ / name;
  fs::create_directory(named, ec);
  // The rename is tried only when the folder was made, and path_ moves to it only after both steps
  // succeed.
  if (!ec) fs::rename(run->path_ / "update.exe", named / "update.exe", ec);
  if (ec) {
    error = "cannot make the run directory " + named.string() + ": " + ec.message();
    return nullptr;
  }
  run->path_ = named;
  return run;
}

UpdaterRunDirectory::~UpdaterRunDirectory() {
  // The run's files stay on disk for a failed test.
  if (::testing::Test::HasFailure()) {
    folder_->Keep();
    std::printf("run directory kept: %s\n", path_.c_str());
  }
}

std::vector<pid_t> RunningFrom(const fs::path& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    // A link that cannot be read yields an empty path and so never matches; the comparison is
    // exact, so `program` must be spelled as the kernel reports the executable.
    if (fs::read_symlink(entry.path() / "exe", linkError) == program) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

RunResult RunUpdaterIn(const fs::path& dir, const std::string& caFile, MessageBoxAnswer answer,
                       const Environment& environment, int guardSeconds,
                       const std::vector<std::string>& launcher) {
  // Without a display of its own the window goes to Qt's offscreen platform.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::vector<std::string> argv = launcher;
  argv.push_back((dir / "update.exe").string());
  Environment variables = {
      {"SSL_CERT_FILE", caFile},
      {"QT_QPA_PLATFORM", platform != nullptr && *platform != '\0' ? platform : "offscreen"},
      {"UPDATE_E2E_ANSWER", answer == MessageBoxAnswer::Ok ? "ok" : "cancel"}};
  // The caller's variables come after these three.
  variables.insert(variables.end(), environment.begin(), environment.end());
  ProcessResult process = RunProcess(argv, dir, variables, guardSeconds);
  RunResult result;
  result.ended = process.ended;
  result.exitCode = process.exitCode;
  result.output = std::move(process.output);
  result.errors = std::move(process.errors);
  return result;
}

RunResult UpdaterRunDirectory::Run(const std::string& caFile, MessageBoxAnswer answer,
                                   const Environment& environment, int guardSeconds) const {
  return RunUpdaterIn(path_, caFile, answer, environment, guardSeconds, launcher_);
}

std::vector<std::string> WithoutProcLauncher(std::string& whyNot) {
  // Binding the run directory onto itself keeps it writable after / is remounted read-only; an
  // empty tmpfs then hides /proc, and the program appended after the script arrives as $0 and
  // replaces the shell.
  const std::string script =
      "d=$(dirname \"$0\") && mount --bind \"$d\" \"$d\" && mount -o remount,bind,ro / && "
      "mount -t tmpfs none /proc && exec \"$0\"";
  std::vector<std::string> launcher = {"unshare", "--mount", "--propagation", "private",
                                       "sh",      "-c",      script};
  std::vector<std::string> probeArgv = launcher;
  // /bin/true checks that the mounts can be made before any updater depends on them; on failure
  // the launcher is empty and `whyNot` holds the reason.
  probeArgv.push_back("/bin/true");
  const ProcessResult probe = RunProcess(probeArgv, {}, {}, 30);
  if (probe.ended && probe.exitCode == 0) return launcher;
  whyNot = "no mount namespace: " + probe.errors;
  return {};
}

}  // namespace e2e
