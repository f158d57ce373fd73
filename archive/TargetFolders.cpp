/*
 * Keeps, for one archive, the root that relative folders are made under, the folders already made
 * (made_) and the folders already cleared of leftover temporaries (swept_); Begin sets the root
 * and empties both sets before an archive's entries are written.
 */
#include "archive/TargetFolders.h"

#include <cstring>

#include "platform/win32/Directories.h"
#include "platform/win32/Files.h"
#include "platform/win32/MarkedTemporaries.h"

namespace {

// Absolute forms ("\x", "/x", "C:") and any "../" or "..\" step are refused, so such a folder is
// not made here.
bool IsRelativeDirectory(const char* part) {
  if (part[0] == '/' || part[0] == '\\') return false;
  if (part[0] != '\0' && part[1] == ':') return false;
  return std::strstr(part, "../") == nullptr && std::strstr(part, "..\\") == nullptr;
}

}  // namespace

void TargetFolders::Begin() {
  char directory[MAX_PATH] = {};
  const DWORD used = GetCurrentDirectoryA(sizeof directory, directory);
  std::memset(root_, 0, sizeof root_);
  // used excludes the terminator, so the check leaves room for the appended "\" and a terminator;
  // otherwise root_ stays empty.
  if (used != 0 && used + 1 < sizeof root_) {
    std::memcpy(root_, directory, used);
    root_[used] = '\\';
  }
  Clear();
}

void TargetFolders::Clear() {
  made_.clear();
  swept_.clear();
}

void TargetFolders::MakeDirectory(const char* name) {
  CreateDirectoriesUnderRoot(root_, name, made_);
}

void TargetFolders::PrepareFolderOf(const char* path, int separator) {
  // A separator at 0 or -1 makes no folder; with -1 the folder text to clear is empty.
  if (separator > 0) {
    const std::string directory(path, static_cast<size_t>(separator));
    if (IsRelativeDirectory(directory.c_str())) {
      CreateDirectoriesUnderRoot(root_, directory.c_str(), made_);
    }
  }
  // What a writer killed on the way left in the folder goes first.
  if (const std::string folder(path, static_cast<size_t>(separator + 1));
      swept_.insert(folder).second) {
    RemoveEndedWritersTemporaries(folder);
  }
}
