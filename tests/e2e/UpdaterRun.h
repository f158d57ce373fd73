#pragma once
// A fresh run directory holding the end-to-end updater as "update.exe", and one run of it.
//
// The end-to-end updater is the updater built for the sample server's end-to-end port with a
// window probe: once the main window shows, it prints what the window shows as name=value
// lines on its output ("title", "items", one "item" per category, "box_text",
// "start_button_disabled") and closes the window, which ends the program normally. Each
// message box it meets is printed as a "message_box" line and answered OK when the run's
// answer is OK, else Cancel.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/WaitUntil.h"

namespace e2e {

struct RunResult {
  bool ended = false;  // false: the updater was still running at the guard's limit and was killed
  int exitCode = -1;   // the exit code when it ended by itself, else -1
  std::string output;  // standard output (UTF-8)
  std::string errors;  // standard error

  // The values printed under `name`, in order.
  std::vector<std::string> Values(const std::string& name) const;
  // The first value printed under `name`, or an empty string.
  std::string Value(const std::string& name) const;
  // The last value printed under `name`, or an empty string.
  std::string Last(const std::string& name) const;
};

enum class MessageBoxAnswer { Cancel, Ok };

// Variables set for a run over the test's own environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs "update.exe" in `dir` until it ends, trusting `caFile` through SSL_CERT_FILE, with
// `environment` set; a run that has not ended after `guardSeconds` is killed. A `launcher`
// starts it through that program and its arguments, with the path of "update.exe" as the last
// argument (prlimit, unshare, ...).
RunResult RunUpdaterIn(const std::filesystem::path& dir, const std::string& caFile,
                       MessageBoxAnswer answer, const Environment& environment = {},
                       int guardSeconds = 120, const std::vector<std::string>& launcher = {});

// A UTF-8 literal as the bytes the probes print.
std::string Utf8(const char8_t* text);

// Tests that end the updater by name skip with this where the run has no namespaces of its own
// (RunsIsolated).
inline constexpr const char* kNoOwnNamespaces =
    "the batch file's taskkill ends every update.exe: this test runs only with process ids of "
    "its own (through tests/run-isolated, as ctest starts it, on a kernel that allows "
    "unprivileged user and PID namespaces)";

class UpdaterRunDirectory {
 public:
  // Makes a new directory under the end-to-end work folder with "update.exe" in it. On
  // failure answers null and says why in `error`.
  static std::unique_ptr<UpdaterRunDirectory> Make(std::string& error);
  // The same, with the run directory named `name` (any bytes but "/" and NUL) inside a fresh
  // folder of its own, where a test may put sibling folders; the whole folder is removed.
  static std::unique_ptr<UpdaterRunDirectory> MakeNamed(const std::string& name,
                                                        std::string& error);

  // Removes the directory, or keeps it and prints where it is when the test has failed.
  ~UpdaterRunDirectory();
  UpdaterRunDirectory(const UpdaterRunDirectory&) = delete;
  UpdaterRunDirectory& operator=(const UpdaterRunDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Runs "update.exe" in the directory (RunUpdaterIn) through the launcher, if any.
  RunResult Run(const std::string& caFile, MessageBoxAnswer answer = MessageBoxAnswer::Cancel,
                const Environment& environment = {}, int guardSeconds = 120) const;

  // Later runs start "update.exe" through this launcher (see RunUpdaterIn).
  void SetLauncher(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }

 private:
  explicit UpdaterRunDirectory(std::unique_ptr<TempDirectory> folder)
      : folder_(std::move(folder)), path_(folder_->Path()) {}

  std::unique_ptr<TempDirectory> folder_;  // the run directory, or the folder around a named one
  std::filesystem::path path_;
  std::vector<std::string> launcher_;
};

// A launcher (RunUpdaterIn) that starts the updater with an empty /proc, in a mount namespace
// of its own where everything but the updater's folder is read-only; empty, with the reason in
// `whyNot`, where no such namespace can be made.
std::vector<std::string> WithoutProcLauncher(std::string& whyNot);

// Processes running from the program file `program`.
std::vector<pid_t> RunningFrom(const std::filesystem::path& program);

}  // namespace e2e
