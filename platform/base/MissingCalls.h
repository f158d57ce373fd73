#pragma once
// How a file system answers a call it does not have: FUSE file systems and network shares lack
// the exclusive rename, some the hard link, and NFS without a lock manager every lock.

#include <cerrno>

// True for the answers of a file system that has no such call (EINVAL, ENOSYS, EOPNOTSUPP),
// rather than of a call that failed.
inline bool FileSystemLacksCall(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// True for the answer of a lock call on a file system that holds no locks.
inline bool LocksUnavailable(int error) { return error == ENOLCK || FileSystemLacksCall(error); }
