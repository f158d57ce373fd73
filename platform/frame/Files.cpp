#include "platform/frame/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/HandleOwners.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/SystemPath.h"

namespace frame {
namespace {

Text UnfinishedName(const Text& path) { return path + ".partial"; }

// True while `name` is still the entry that `fd` has open.
bool NamesOpenFile(const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Moves the file to a name that no entry holds, never over one.
bool MoveToFreeName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the exclusive rename: a second link fails as well when the name is
  // taken.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat entry {};
  return ::lstat(to.c_str(), &entry) != 0 && errno == ENOENT &&
         ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool FileExists(const Text& path) {
  if (path.empty()) return false;
  struct stat info;
  return ::lstat(ToSystemPath(path).c_str(), &info) == 0;
}

bool WriteToFile(const Text& path, const Bytes& bytes) {
  if (path.empty()) return false;
  OwnedFd file(::open(ToSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.Valid() || !WriteAll(file.Get(), bytes)) return false;
  // A failed close can be the first report of a failed write.
  return ::close(file.Release()) == 0;
}

bool WriteNewFile(const Text& path, const Bytes& bytes, DWORD attributes) {
  if (path.empty()) return false;
  const Text temporaryText = UnfinishedName(path);
  const std::string target = ToSystemPath(path);
  const std::string temporary = ToSystemPath(temporaryText);
  if (target.empty() || temporary.empty()) return false;
  OwnedFd file(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!file.Valid()) return false;
  // Held until the file is in place, so that another start does not take it for a leftover.
  bool placed = ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 && WriteAll(file.Get(), bytes) &&
                ::fsync(file.Get()) == 0;
  if (placed) {
    if (attributes != 0) SetFileAttributes(temporaryText, attributes);
    placed = NamesOpenFile(temporary, file.Get()) && MoveToFreeName(temporary, target);
  }
  if (!placed && NamesOpenFile(temporary, file.Get())) ::unlink(temporary.c_str());
  return placed;
}

bool RemoveUnfinishedFile(const Text& path) {
  if (path.empty()) return false;
  const std::string temporary = ToSystemPath(UnfinishedName(path));
  if (temporary.empty()) return false;
  OwnedFd file(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) return false;
  struct stat held {};
  if (::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode)) return false;
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
  return NamesOpenFile(temporary, file.Get()) && ::unlink(temporary.c_str()) == 0;
}

bool SetFileAttributes(const Text& path, DWORD attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

bool CreateDirectory(const Text& path) {
  if (path.empty()) return false;
  return ::mkdir(ToSystemPath(path).c_str(), 0777) == 0;
}

bool DeleteFile(const Text& path) {
  if (path.empty()) return false;
  return ::unlink(ToSystemPath(path).c_str()) == 0;
}

}  // namespace frame
