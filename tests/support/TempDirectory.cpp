#include "tests/support/TempDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Names the root for the processes a test process starts (its death tests' children among
// them), which make their folders in it rather than roots of their own.
constexpr const char* kRootVariable = "UPDATER_TEST_TEMPORARY_ROOT";

fs::path MakeUnder(const fs::path& parent, const std::string& stem) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  std::string pattern = (parent / (stem + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder under " + parent.string());
  }
  return pattern;
}

void RemoveTree(const fs::path& path) {
  std::error_code ignored;
  // A folder that holds the current directory could not go on some file systems.
  const fs::path current = fs::current_path(ignored);
  if (std::mismatch(path.begin(), path.end(), current.begin(), current.end()).first == path.end()) {
    fs::current_path(path.parent_path(), ignored);
  }
  // Read-only entries are made writable so that the tree can go.
  ::chmod(path.c_str(), 0755);
  for (auto it = fs::recursive_directory_iterator(path, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path, ignored);
}

class Root {
 public:
  Root() {
    if (const char* inherited = std::getenv(kRootVariable); inherited != nullptr && *inherited) {
      path_ = inherited;
      return;
    }
    path_ = MakeUnder(fs::temp_directory_path(), "updater-tests.");
    owner_ = ::getpid();
    ::setenv(kRootVariable, path_.c_str(), 1);
  }
  // Only the process that made the root removes it; a forked child that ends leaves it.
  ~Root() {
    if (owner_ == ::getpid()) RemoveTree(path_);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  pid_t owner_ = -1;
};

}  // namespace

const fs::path& TemporaryRoot() {
  static const Root root;
  return root.Path();
}

TempDirectory::TempDirectory() : path_(MakeUnder(TemporaryRoot(), "dir-")), owner_(::getpid()) {}

TempDirectory::TempDirectory(const fs::path& parent)
    : path_(MakeUnder(parent, "dir-")), owner_(::getpid()) {}

// A forked child that ends through exit() leaves the folder to the process that made it.
TempDirectory::~TempDirectory() {
  if (owner_ == ::getpid() && !keep_) RemoveTree(path_);
}
