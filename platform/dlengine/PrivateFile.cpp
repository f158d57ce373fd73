#include "platform/dlengine/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace xldl {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the file at the name is an entry to write into at all: a regular file with one name.
bool PlainFile(const struct stat& file) { return S_ISREG(file.st_mode) && file.st_nlink == 1; }

// Whether a plain file can only be this user's own: the file system says it is ours, or, where
// it shows every entry with one fixed owner (ntfs-3g, FAT and exFAT mounts, shares with id
// mapping), it lies in a folder of that owner that nobody else may write into.
bool OwnFile(const struct stat& file, const std::string& path) {
  if (file.st_uid == geteuid()) return true;
  struct stat folder {};
  return stat(FolderOf(path).c_str(), &folder) == 0 && folder.st_uid == file.st_uid &&
         (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int Blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// A file of the engine's own under `path`, made now; -1 with errno where none could be made.
int CreateNew(const std::string& path) {
  const int fd = open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
  return fd < 0 ? fd : Blocking(fd);
}

}  // namespace

int OpenPrivateFile(const std::string& path) {
  // A file this call creates is the engine's own, whichever owner the file system shows.
  int fd = CreateNew(path);
  if (fd >= 0) return fd;
  if (errno != EEXIST) return -errno;
  fd = open(path.c_str(), kOpenFlags);
  if (fd < 0) return errno == ELOOP || errno == ENXIO ? -EPERM : -errno;
  struct stat file {};
  const bool plain = fstat(fd, &file) == 0 && PlainFile(file);
  if (plain && OwnFile(file, path)) return Blocking(fd);
  close(fd);
  // A link or a FIFO is never written through. A plain file that may be someone else's is
  // not taken over: where it can be removed, a new one of the engine's own takes its name.
  if (!plain || unlink(path.c_str()) != 0) return -EPERM;
  fd = CreateNew(path);
  if (fd < 0) return errno == EEXIST ? -EPERM : -errno;
  return fd;
}

void RemovePrivateFile(const std::string& path, int fd) {
  struct stat open {};
  struct stat named {};
  if (fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
      open.st_ino == named.st_ino) {
    unlink(path.c_str());
  }
}

}  // namespace xldl
