#include "platform/frame/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/base/HandleOwners.h"
#include "platform/win32/ExclusiveRename.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/SystemPath.h"
#include "platform/win32/WriterMark.h"

namespace frame {
namespace {

constexpr std::string_view kUnfinishedEnd = ".partial";

// The temporary name carries its writer's mark, so that where no lock can be held a later
// start still knows whether the writer has ended.
Text UnfinishedName(const Text& path) { return WithOwnWriterMark(path, kUnfinishedEnd); }

// File systems without locks (NFS without a lock manager) answer this way.
bool LocksUnavailable(int error) { return error == ENOLCK || FileSystemLacksCall(error); }

// True while `name` is still the entry that `fd` has open.
bool NamesOpenFile(const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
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
  // Held until the file is in place, so that another start does not take it for a leftover;
  // where no lock can be had, the mark in the name tells the same.
  const bool locked = ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 || LocksUnavailable(errno);
  bool placed = locked && WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0;
  if (placed) {
    if (attributes != 0) SetFileAttributes(temporaryText, attributes);
    placed = NamesOpenFile(temporary, file.Get()) && RenameWithoutReplacing(temporary, target) == 0;
  }
  if (!placed && NamesOpenFile(temporary, file.Get())) ::unlink(temporary.c_str());
  return placed;
}

bool RemoveUnfinishedFile(const Text& path) {
  if (path.empty()) return false;
  const std::string target = ToSystemPath(path);
  if (target.empty()) return false;
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  OwnedHandle<DIR, ::closedir> listing(::opendir(folder.c_str()));
  if (listing == nullptr) return false;
  bool removed = false;
  while (const dirent* entry = ::readdir(listing.get())) {
    // NAME.partial, or NAME.MARK.partial.
    const std::string_view found = entry->d_name;
    const std::optional<std::string_view> mark = WriterMarkBetween(found, name, kUnfinishedEnd);
    if (!mark) continue;
    const std::string temporary = folder + std::string(found);
    OwnedFd file(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) continue;
    struct stat held {};
    if (::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // A writer holds its lock to the end; where there are no locks, only a writer known to
    // have ended left the file.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 &&
        (!LocksUnavailable(errno) || !WriterHasEnded(*mark))) {
      continue;
    }
    if (NamesOpenFile(temporary, file.Get()) && ::unlink(temporary.c_str()) == 0) removed = true;
  }
  return removed;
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
