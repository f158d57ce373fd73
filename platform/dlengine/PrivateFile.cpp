#include "platform/dlengine/PrivateFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>
#include <thread>

#include "platform/base/MissingCalls.h"
#include "platform/base/NamedFiles.h"
#include "platform/base/WriterMark.h"
#include "platform/dlengine/TargetName.h"

namespace xldl {
namespace {

constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
constexpr std::string_view kClaimEnd = ".own";
// A claim's name keeps room for "." + mark + kClaimEnd after its stem.
constexpr std::size_t kClaimRoom = 1 + kLongestWriterMark + kClaimEnd.size();
// Renamed or removed by its holder between our open and our lock this often, the file counts
// as held.
constexpr int kHoldAttempts = 8;
// Tries at a claim, and the longest pause before the second, in milliseconds; it doubles at
// each further try (up to 20, 40 and 80 ms).
constexpr int kClaimRounds = 4;
constexpr unsigned kFirstPauseMs = 10;

using Clock = std::chrono::steady_clock;

// Locks the whole file for this task alone, or answers -1 with errno at once. The testing copy
// of the library plays a file system without locks where the variable XLDL_NO_FILE_LOCKS is
// set; the shipped library reads nothing of the kind.
int LockAlone(int fd) {
#ifdef UPDATER_TESTING
  if (secure_getenv("XLDL_NO_FILE_LOCKS") != nullptr) {
    errno = ENOLCK;
    return -1;
  }
#endif
  return flock(fd, LOCK_EX | LOCK_NB);
}

// Whether `mark` can be a writer mark, so that a claim of a longer name that begins like ours
// ("NAME.xltd.other.xltd.MARK.own") is not taken for one of ours.
bool MarkLike(std::string_view mark) {
  return mark.find_first_not_of("0123456789abcdef-") == std::string_view::npos;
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
  OwnedFd found(fd);
  struct stat file {};
  const bool plain = fstat(fd, &file) == 0 && PlainFile(file);
  if (plain && OwnFile(file, path)) return Blocking(found.Release());
  // A link or a FIFO is never written through. A plain file that may be someone else's is
  // not taken over: where it can be removed and no task of its owner holds it, a new one of the
  // engine's own takes its name.
  if (!plain) return -EPERM;
  if (LockAlone(fd) != 0 && !LocksUnavailable(errno)) {
    return errno == EWOULDBLOCK ? -EBUSY : -EPERM;
  }
  if (unlink(path.c_str()) != 0) return -EPERM;
  found.Close();
  fd = CreateNew(path);
  if (fd < 0) return errno == EEXIST ? -EPERM : -errno;
  return fd;
}

void RemovePrivateFile(const std::string& path, int fd) {
  if (NamesOpenFile(path, fd)) unlink(path.c_str());
}

void PartialFileHold::Release() {
  file_.Close();
  if (!claim_.empty()) unlink(claim_.c_str());
  claim_.clear();
}

int PartialFileHold::Take(const std::string& path) {
  for (int attempt = 0; attempt < kHoldAttempts; ++attempt) {
    OwnedFd file(OpenPrivateFile(path));
    if (!file.Valid()) return file.Release();
    if (LockAlone(file.Get()) == 0) {
      // The task before may have named the file final, or removed it, after our open.
      if (!NamesOpenFile(path, file.Get())) continue;
      file_ = std::move(file);
      return 0;
    }
    if (errno == EWOULDBLOCK) return -EBUSY;
    if (!LocksUnavailable(errno)) return -errno;
    file.Close();
    if (const int claimed = ClaimWithMark(path); claimed != 0) return claimed;
    // Under the claim the name is no other task's: what lies there now is the file to write.
    file_.Reset(OpenPrivateFile(path));
    if (file_.Valid()) return 0;
    const int error = file_.Release();
    Release();
    return error;
  }
  return -EBUSY;
}

// Two tasks that claim at the same moment see each other's claims and both step back; each
// tries again after a pause of a length of its own chance, so that one of them goes on. A claim
// still in the way after the last try is a task at work.
int PartialFileHold::ClaimWithMark(const std::string& path) {
  std::minstd_rand chance(static_cast<unsigned>(getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  int answer = ClaimOnce(path);
  for (int round = 1; answer == -EBUSY && round < kClaimRounds; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + chance() % (kFirstPauseMs << round)));
    answer = ClaimOnce(path);
  }
  return answer;
}

// Every task that wants the file first makes its own claim and only then looks for others',
// so of two that overlap at least the later one sees the earlier one's: never both go on.
int PartialFileHold::ClaimOnce(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string stem =
      TemporaryName(path.substr(path.find_last_of('/') + 1), "", std::string(kClaimRoom, '.'));
  const std::string own = WithOwnWriterMark(stem, kClaimEnd);
  OwnedFd created(open((folder + "/" + own).c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666));
  if (!created.Valid() && errno != EEXIST) return -errno;
  claim_ = folder + "/" + own;
  OwnedHandle<DIR, ::closedir> listing(opendir(folder.c_str()));
  int answer = listing == nullptr ? -errno : 0;
  while (answer == 0) {
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    const std::optional<std::string_view> mark = WriterMarkBetween(entry->d_name, stem, kClaimEnd);
    if (!mark || !MarkLike(*mark) || entry->d_name == own) continue;
    // A writer that ended left its claim behind; nobody else ever makes one of that name.
    if (WriterHasEnded(*mark)) {
      unlinkat(dirfd(listing.get()), entry->d_name, 0);
    } else {
      answer = -EBUSY;
    }
  }
  if (answer == 0) return 0;
  unlink(claim_.c_str());
  claim_.clear();
  return answer;
}

}  // namespace xldl
