#include "platform/win32/ExclusiveRename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool LinksRefused(int error) {
  return FileSystemLacksCall(error) || error == EPERM || error == EMLINK;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!FileSystemLacksCall(errno)) return errno;

  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return errno;
  // A second link fails as the exclusive rename does when the name is taken; then the old
  // name goes. Folders cannot be linked.
  if (!S_ISDIR(source.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return 0;
      const int error = errno;
      ::unlink(to.c_str());
      return error;
    }
    if (!LinksRefused(errno)) return errno;
  }
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0) {
    if (!SameEntry(source, target)) return EEXIST;
  } else if (errno != ENOENT) {
    return errno;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
