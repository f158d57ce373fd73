#include "platform/win32/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Durability.h"
#include "platform/base/HandleOwners.h"
#include "platform/win32/ExclusiveRename.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/RunningImages.h"
#include "platform/win32/SystemPath.h"

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;
constexpr DWORD kCreationAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct OpenFile {
  OpenFile(int descriptor, DWORD rights, DWORD sharing)
      : fd(descriptor), access(rights), share(sharing) {}
  OwnedFd fd;
  DWORD access;
  DWORD share;
  // A file made by CreateUnnamedFile that has no name yet.
  bool unnamed = false;
  // The file's identity, read when sharing first has to be checked against it.
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;

  bool Is(dev_t otherDevice, ino_t otherInode) {
    if (!identified) {
      struct stat st {};
      if (fstat(fd.Get(), &st) != 0) return false;
      device = st.st_dev;
      inode = st.st_ino;
      identified = true;
    }
    return device == otherDevice && inode == otherInode;
  }
};

thread_local DWORD lastError = 0;
constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY_CODE = 8;

bool Fail(DWORD error) {
  lastError = error;
  return false;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Handles are numbers that only ever grow, so a closed handle can never name a newer file.
class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<OpenFile> file) {
    std::lock_guard guard(lock_);
    next_ += 4;
    files_.emplace(next_, std::move(file));
    return reinterpret_cast<HANDLE>(next_);
  }

  std::shared_ptr<OpenFile> Find(HANDLE handle) {
    std::lock_guard guard(lock_);
    auto it = files_.find(reinterpret_cast<uintptr_t>(handle));
    return it == files_.end() ? nullptr : it->second;
  }

  // Whether a file open through some handle denies the sharing bit `share` to others.
  bool Denies(dev_t device, ino_t inode, DWORD share) {
    std::lock_guard guard(lock_);
    for (const auto& [value, file] : files_) {
      if ((file->share & share) == 0 && file->Is(device, inode)) return true;
    }
    return false;
  }

  bool Remove(HANDLE handle) {
    std::shared_ptr<OpenFile> released;
    std::lock_guard guard(lock_);
    auto it = files_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == files_.end()) return false;
    released = std::move(it->second);
    files_.erase(it);
    return true;
  }

 private:
  std::mutex lock_;
  uintptr_t next_ = 0x1000;
  std::unordered_map<uintptr_t, std::shared_ptr<OpenFile>> files_;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// Whether the file `st` at `path` is in use against the sharing bit `share`: held by a handle
// without it, or run by a process as its image or a loaded library, which no handle shares.
bool InUse(const std::string& path, const struct stat& st, DWORD share) {
  return Handles().Denies(st.st_dev, st.st_ino, share) ||
         (S_ISREG(st.st_mode) && IsRunningImage(path, st.st_dev, st.st_ino));
}

// Whether a nameless file can be given a name through /proc, which every process can use; the
// direct way needs a capability that an ordinary user lacks. Looked at once.
bool CanNameThroughProc() {
  static const bool present = access("/proc/self/fd", X_OK) == 0;
  return present;
}

// Set once the direct way has been refused, so that it is not tried for every file.
std::atomic<bool> directLinkRefused{false};

// Gives the open nameless file `fd` the system path `to`; fails with EEXIST where a file has it.
bool LinkDescriptor(int fd, const std::string& to) {
  if (!directLinkRefused.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
  }
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, link, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  directLinkRefused.store(true, std::memory_order_relaxed);
  return true;
}

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

bool PathFits(LPCSTR path) {
  return path != nullptr && *path != '\0' && std::strlen(path) < MAX_PATH;
}

int OpenFlags(DWORD access, DWORD disposition, bool& ok) {
  ok = true;
  int flags = O_CLOEXEC | O_NOCTTY;
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
      return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
      return flags;
    case OPEN_ALWAYS:
      return flags | O_CREAT;
    case TRUNCATE_EXISTING:
      return flags | O_TRUNC;
    default:
      ok = false;
      return flags;
  }
}

timespec ToTimespec(const FILETIME* time) {
  timespec ts{};
  if (time == nullptr || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0)) {
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  constexpr int64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 in file time
  const uint64_t raw = (static_cast<uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
  const int64_t since = static_cast<int64_t>(raw) - kUnixEpoch;
  int64_t seconds = since / 10000000;
  int64_t rest = since % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

HANDLE CreateFileChecked(LPCSTR lpFileName, DWORD access, DWORD share, DWORD disposition,
                         DWORD attributes) {
  if (!PathFits(lpFileName)) {
    Fail(lpFileName == nullptr || *lpFileName == '\0' ? ERROR_FILE_NOT_FOUND
                                                      : ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  bool ok = false;
  const int flags = OpenFlags(access, disposition, ok);
  if (!ok) {
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = ToSystemPath(lpFileName);
  if (path.empty()) {
    Fail(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }

  // A new file cannot be one that exists: the open itself refuses an existing name.
  struct stat before {};
  const bool existed = disposition != CREATE_NEW && lstat(path.c_str(), &before) == 0;
  if (existed) {
    // Only files are opened: a link is not followed, and a FIFO or device not opened for data,
    // since whoever can write in the folder may have put it at the name.
    if (!S_ISREG(before.st_mode)) {
      Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    const bool changes = (access & GENERIC_WRITE) != 0 || (flags & O_TRUNC) != 0;
    if (changes && (before.st_mode & kWriteBits) == 0) {
      Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // A file that another handle holds without write sharing, or a process runs, is neither
    // written nor cut.
    if (changes && InUse(path, before, FILE_SHARE_WRITE)) {
      Fail(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }

  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  // Opened non-blocking and without following a link, so that whatever took the name since it
  // was looked at cannot hold the caller up or lead it elsewhere; regular files ignore the flag.
  auto file = std::make_shared<OpenFile>(-1, access, share);
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW, mode);
  if (fd < 0) {
    Fail(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  file->fd.Reset(fd);
  // A file that this call made is a regular file; one that existed may have changed since.
  if (disposition != CREATE_NEW) {
    struct stat after {};
    if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode)) {
      Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    file->identified = true;
    file->device = after.st_dev;
    file->inode = after.st_ino;
  }

  const bool created = !existed || disposition == CREATE_ALWAYS;
  const DWORD wanted = attributes & kCreationAttributes;
  if (created && (wanted != 0 || existed))
    SetFileAttributesA(lpFileName, wanted | FILE_ATTRIBUTE_NORMAL);
  return Handles().Add(std::move(file));
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) {
  try {
    return CreateFileChecked(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                             dwFlagsAndAttributes);
  } catch (const std::exception&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY_CODE);
    return INVALID_HANDLE_VALUE;
  }
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              LPVOID lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file == nullptr || lpOverlapped != nullptr || (file->access & GENERIC_READ) == 0)
    return FALSE;
  if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) return FALSE;
  auto* out = static_cast<char*>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToRead) {
    ssize_t n = read(file->fd.Get(), out + done, nNumberOfBytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FALSE;
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, LPVOID lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file == nullptr || lpOverlapped != nullptr || (file->access & GENERIC_WRITE) == 0) {
    return FALSE;
  }
  if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) return FALSE;
  const auto* in = static_cast<const char*>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = write(file->fd.Get(), in + done, nNumberOfBytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
      Fail(n < 0 ? ErrorFromErrno(errno) : ERROR_DISK_FULL);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
  return TRUE;
}

HANDLE CreateUnnamedFile(LPCSTR lpDirectoryName, DWORD dwFlagsAndAttributes) {
  if (!PathFits(lpDirectoryName)) {
    Fail(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!CanNameThroughProc()) {
    Fail(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  try {
    const std::string directory = ToSystemPath(lpDirectoryName);
    if (directory.empty()) {
      Fail(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<OpenFile>(-1, GENERIC_WRITE, 0);
    const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
      // File systems without nameless files refuse the flag in one of these ways.
      const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
      Fail(unsupported ? ERROR_NOT_SUPPORTED : ErrorFromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
    file->fd.Reset(fd);
    // The marks go on through the descriptor, before the file has a name, and while it may
    // still be written: only then does it become read-only.
    bool marked = SetNewFileMarks(fd, dwFlagsAndAttributes);
    if (marked && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      struct stat made {};
      marked = fstat(fd, &made) == 0 && fchmod(fd, made.st_mode & 07777 & ~kWriteBits) == 0;
    }
    if (!marked) {
      Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    file->unnamed = true;
    return Handles().Add(std::move(file));
  } catch (const std::exception&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY_CODE);
    return INVALID_HANDLE_VALUE;
  }
}

BOOL NameUnnamedFile(HANDLE hFile, LPCSTR lpFileName) {
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file == nullptr || !file->unnamed) return Fail(ERROR_INVALID_HANDLE_CODE);
  if (!PathFits(lpFileName)) return Fail(ERROR_FILE_NOT_FOUND);
  try {
    const std::string path = ToSystemPath(lpFileName);
    if (path.empty()) return Fail(ERROR_INVALID_NAME);
    if (!LinkDescriptor(file->fd.Get(), path)) {
      return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    }
    file->unnamed = false;
    return TRUE;
  } catch (const std::exception&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY_CODE);
  }
}

BOOL CloseHandle(HANDLE hObject) { return Handles().Remove(hObject) ? TRUE : FALSE; }

void StartFlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file != nullptr && (file->access & GENERIC_WRITE) != 0) StartWriteBack(file->fd.Get(), 0, 0);
}

BOOL FlushFileBuffersTogether(const HANDLE* files, DWORD count) {
  std::vector<std::shared_ptr<OpenFile>> open;
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<OpenFile> file = Handles().Find(files[i]);
    if (file == nullptr || (file->access & GENERIC_WRITE) == 0) return Fail(ERROR_ACCESS_DENIED);
    open.push_back(std::move(file));
  }
  std::vector<dev_t> flushed;
  std::vector<dev_t> fuse;
  for (const std::shared_ptr<OpenFile>& file : open) {
    struct stat st {};
    const int fd = file->fd.Get();
    if (fstat(fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
    if (std::find(fuse.begin(), fuse.end(), st.st_dev) == fuse.end()) {
      struct statfs kind {};
      if (fstatfs(fd, &kind) != 0) return Fail(ErrorFromErrno(errno));
      if (kind.f_type != kFuseMagic) {
        if (syncfs(fd) != 0) return Fail(ErrorFromErrno(errno));
        flushed.push_back(st.st_dev);
        continue;
      }
      fuse.push_back(st.st_dev);
    }
    // The daemon of a FUSE file system writes to the disk only when asked for each file.
    if (!FlushFileData(fd)) return Fail(ErrorFromErrno(errno));
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file == nullptr || (file->access & GENERIC_WRITE) == 0) return Fail(ERROR_ACCESS_DENIED);
  return FlushFileData(file->fd.Get()) ? TRUE : Fail(ErrorFromErrno(errno));
}

DWORD GetFileType(HANDLE hFile) {
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  struct stat st {};
  if (file == nullptr || fstat(file->fd.Get(), &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file == nullptr) return INVALID_SET_FILE_POINTER;
  int whence = 0;
  switch (dwMoveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the distance is a signed 32-bit value; with one, the two halves form
  // a signed 64-bit value.
  int64_t distance = lDistanceToMove;
  if (lpDistanceToMoveHigh != nullptr) {
    distance = static_cast<int64_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
        static_cast<uint32_t>(lDistanceToMove));
  }
  off_t position = lseek(file->fd.Get(), static_cast<off_t>(distance), whence);
  if (position < 0) return INVALID_SET_FILE_POINTER;
  const auto value = static_cast<uint64_t>(position);
  if (lpDistanceToMoveHigh != nullptr) {
    *lpDistanceToMoveHigh = static_cast<LONG>(value >> 32);
  } else if (value > 0xFFFFFFFEu) {
    return INVALID_SET_FILE_POINTER;
  }
  return static_cast<DWORD>(value & 0xFFFFFFFFu);
}

BOOL SetFileTime(HANDLE hFile, const FILETIME* /*lpCreationTime*/, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  std::shared_ptr<OpenFile> file = Handles().Find(hFile);
  if (file == nullptr) return FALSE;
  const timespec times[2] = {ToTimespec(lpLastAccessTime), ToTimespec(lpLastWriteTime)};
  return futimens(file->fd.Get(), times) == 0 ? TRUE : FALSE;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     HANDLE* lpTargetHandle, DWORD /*dwDesiredAccess*/, BOOL /*bInheritHandle*/,
                     DWORD dwOptions) {
  if (lpTargetHandle == nullptr) return FALSE;
  *lpTargetHandle = nullptr;
  if (hSourceProcessHandle != kCurrentProcess || hTargetProcessHandle != kCurrentProcess ||
      dwOptions != DUPLICATE_SAME_ACCESS) {
    return FALSE;
  }
  try {
    std::shared_ptr<OpenFile> file = Handles().Find(hSourceHandle);
    if (file == nullptr) return FALSE;
    auto copy = std::make_shared<OpenFile>(-1, file->access, file->share);
    const int fd = fcntl(file->fd.Get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return FALSE;
    copy->fd.Reset(fd);
    copy->identified = file->identified;
    copy->device = file->device;
    copy->inode = file->inode;
    *lpTargetHandle = Handles().Add(std::move(copy));
    return TRUE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

BOOL DeleteFileA(LPCSTR lpFileName) {
  if (!PathFits(lpFileName)) return Fail(ERROR_FILE_NOT_FOUND);
  try {
    const std::string path = ToSystemPath(lpFileName);
    if (path.empty()) return Fail(ERROR_INVALID_NAME);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!S_ISLNK(st.st_mode) && (st.st_mode & kWriteBits) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(st.st_mode) && IsRunningImage(path, st.st_dev, st.st_ino)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
    return unlink(path.c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
  } catch (const std::exception&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY_CODE);
  }
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (!PathFits(lpExistingFileName) || !PathFits(lpNewFileName)) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  try {
    const std::string from = ToSystemPath(lpExistingFileName);
    const std::string to = ToSystemPath(lpNewFileName);
    if (from.empty() || to.empty()) return Fail(ERROR_INVALID_NAME);
    struct stat source {};
    if (lstat(from.c_str(), &source) != 0) return Fail(ErrorFromErrno(errno));
    if (S_ISDIR(source.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (Handles().Denies(source.st_dev, source.st_ino, FILE_SHARE_DELETE)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0) {
      const int error = RenameWithoutReplacing(from, to);
      return error == 0 ? TRUE
                        : Fail(error == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(error));
    }
    // A new name needs no checks of an old file; one that exists is refused here and then
    // looked at. Without this call the old file is looked at first.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno != EEXIST && !FileSystemLacksCall(errno)) return Fail(ErrorFromErrno(errno));
    struct stat target {};
    if (lstat(to.c_str(), &target) == 0) {
      if (S_ISDIR(target.st_mode)) return Fail(ERROR_ACCESS_DENIED);
      if (!S_ISLNK(target.st_mode) && (target.st_mode & kWriteBits) == 0) {
        return Fail(ERROR_ACCESS_DENIED);
      }
      // The file that an open archive reads from, or a process runs, cannot be swapped under it.
      if (InUse(to, target, FILE_SHARE_DELETE)) {
        return Fail(ERROR_SHARING_VIOLATION);
      }
    } else if (errno != ENOENT) {
      return Fail(ErrorFromErrno(errno));
    }
    return rename(from.c_str(), to.c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
  } catch (const std::exception&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY_CODE);
  }
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }
