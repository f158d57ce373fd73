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
#include "platform/base/MissingCalls.h"
#include "platform/base/NamedFiles.h"
#include "platform/base/WriterMark.h"
#include "platform/win32/ExclusiveRename.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/SystemPath.h"

namespace frame {
namespace {

constexpr std::string_view kUnfinishedEnd = ".partial";

// The temporary name carries its writer's mark, so that where no lock can be held a later
// start still knows whether the writer has ended.
text::Text UnfinishedName(const text::Text& path) {
  return WithOwnWriterMark(path, kUnfinishedEnd);
}

enum class Placing { Replace, NoReplace };

// Writes the bytes to a new temporary file beside `path` and moves it to the name, so that the
// file at the name is always one this process made whole, never something written through what
// lay there (a link, a FIFO, another user's file).
bool PlaceFile(const text::Text& path, const text::Bytes& bytes, DWORD attributes,
               Placing placing) {
  if (path.empty()) return false;
  const text::Text temporaryText = UnfinishedName(path);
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
    placed = NamesOpenFile(temporary, file.Get()) &&
             (placing == Placing::Replace ? ::rename(temporary.c_str(), target.c_str()) == 0
                                          : RenameWithoutReplacing(temporary, target) == 0);
  }
  if (!placed && NamesOpenFile(temporary, file.Get())) ::unlink(temporary.c_str());
  return placed;
}

}  // namespace

bool FileExists(const text::Text& path) {
  if (path.empty()) return false;
  struct stat info;
  return ::lstat(ToSystemPath(path).c_str(), &info) == 0;
}

bool WriteToFile(const text::Text& path, const text::Bytes& bytes) {
  return PlaceFile(path, bytes, 0, Placing::Replace);
}

bool WriteNewFile(const text::Text& path, const text::Bytes& bytes, DWORD attributes) {
  return PlaceFile(path, bytes, attributes, Placing::NoReplace);
}

bool RemoveUnfinishedFile(const text::Text& path) {
  if (path.empty()) return false;
  const std::string target = ToSystemPath(path);
  if (target.empty()) return false;
  const std::string folder = FolderOf(target);
  const std::string name = target.substr(target.find_last_of('/') + 1);
  OwnedHandle<DIR, ::closedir> listing(::opendir(folder.c_str()));
  if (listing == nullptr) return false;
  bool removed = false;
  while (const dirent* entry = ::readdir(listing.get())) {
    // NAME.partial, or NAME.MARK.partial.
    const std::string_view found = entry->d_name;
    const std::optional<std::string_view> mark = WriterMarkBetween(found, name, kUnfinishedEnd);
    if (!mark) continue;
    const std::string temporary = folder + "/" + std::string(found);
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

bool CanRenameInItsFolder(const text::Text& path) {
  if (path.empty()) return false;
  const std::string name = ToSystemPath(path);
  if (name.empty()) return false;
  const std::string folder = FolderOf(name);
  struct stat file {};
  struct stat home {};
  if (::lstat(name.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
      ::stat(folder.c_str(), &home) != 0 ||
      ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return false;
  }
  const uid_t self = ::geteuid();
  return (home.st_mode & S_ISVTX) == 0 || file.st_uid == self || home.st_uid == self || self == 0;
}

bool SetFileAttributes(const text::Text& path, DWORD attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

bool CreateDirectory(const text::Text& path) {
  if (path.empty()) return false;
  return ::mkdir(ToSystemPath(path).c_str(), 0777) == 0;
}

bool DeleteFile(const text::Text& path) {
  if (path.empty()) return false;
  return ::unlink(ToSystemPath(path).c_str()) == 0;
}

}  // namespace frame
