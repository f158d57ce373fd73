#pragma once
// What a writer needs so that a file it names final survives a power cut: the data reach the
// disk before the name does, and the name reaches it before the writer reports the file done.
// The system keeps written data and a new name in memory for many seconds and may write the
// name first, which leaves an empty file of the final name. Header-only, as HandleOwners.h.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/base/HandleOwners.h"
#include "platform/base/NamedFiles.h"

// Asks the system to start writing `length` bytes from `offset` of the file to the disk without
// waiting for it, so that the flush before the naming finds little left to do. Only a hint:
// where the call is missing nothing happens.
inline void StartWriteBack(int fd, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

namespace durability_detail {
// A flush call, again where a signal broke it off; a file system that flushes nothing (a pipe,
// some FUSE ones) counts as flushed.
inline bool Flushed(int (*flush)(int), int fd) {
  int result = 0;
  do {
    result = flush(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL || errno == ENOSYS;
}
}  // namespace durability_detail

// Waits until the file's data, and what is needed to read them back, are on the disk. False
// when the disk reports a failure.
inline bool FlushFileData(int fd) { return durability_detail::Flushed(::fdatasync, fd); }

// Flushes the folder that holds `path` (system form, "/" separators), so that the names made
// or removed in it are on the disk; the path's own folder when it ends in "/". False when the
// folder cannot be opened or the disk reports a failure.
inline bool FlushFolderOf(const std::string& path) {
  OwnedFd fd(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && durability_detail::Flushed(::fsync, fd.Get());
}
