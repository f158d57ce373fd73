#pragma once
// Temporary folders of the tests. Each lies in the temporary root of the test process, one
// folder that the process makes on first use and removes with everything in it when it ends:
// a death test's child ends without running any destructor, and what it made still goes with
// the root of the process that started it, whose folder it shares.

#include <sys/types.h>

#include <filesystem>
#include <string>

// A fresh directory, removed with everything in it (read-only entries too) when the owner
// ends, unless it was kept.
class TempDirectory {
 public:
  // In the process's temporary root.
  TempDirectory();
  // Under `parent`, which is made when missing: for a file system that the temporary root's may
  // not be (one with extended attributes, say).
  explicit TempDirectory(const std::filesystem::path& parent);
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The directory as a program path (its bytes are ASCII).
  std::string Text() const { return path_.string(); }
  // Leaves the directory where it is when the owner ends.
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  pid_t owner_;
  bool keep_ = false;
};

// The test process's temporary root.
const std::filesystem::path& TemporaryRoot();
