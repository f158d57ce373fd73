#pragma once
// Opening the files a task writes beside its target (the partial body and its resume
// information). The save directory may be shared, so what lies at such a name is not trusted:
// a link planted there is not followed and another user's file is not taken over. The partial
// body is held by the one task that writes it, in whichever process that task runs.

#include <string>

#include "platform/base/HandleOwners.h"

namespace xldl {

// Opens `path` for writing, creating it (mode 0666 less the umask) when absent; a file this
// call creates is used whichever owner the file system shows for it. What existed already is
// used only when it is a regular file with no second name (hard link) that is this user's own,
// or shows the fixed owner of a folder that only that owner may write into. A symbolic link,
// FIFO or hard link at the name is refused, nothing written to it; another plain file there is
// removed and replaced by a new one, and refused where it cannot be removed or a task holds it.
// Never blocks on a FIFO. Answers the descriptor, or -errno (-EPERM for a refused entry,
// -EBUSY for one a task holds).
int OpenPrivateFile(const std::string& path);

// Removes `path` when it is still the file open as `fd`; a name that meanwhile leads to
// something else is left alone.
void RemovePrivateFile(const std::string& path, int fd);

// A partial file held by its task until the hold ends: an exclusive lock on the open file,
// or, where the file system holds no locks (NFS without a lock manager), a claim beside it,
// an empty file whose name carries the writer's mark ("NAME.MARK.own", WriterMark.h). A task
// that finds the file held gets nothing (without locks, after a few short tries, in case the
// other claim was made at the same moment); a claim whose writer has ended is cleared away.
// While a task holds the file, no other task writes, cuts, removes or renames it.
class PartialFileHold {
 public:
  PartialFileHold() = default;
  ~PartialFileHold() { Release(); }
  PartialFileHold(const PartialFileHold&) = delete;
  PartialFileHold& operator=(const PartialFileHold&) = delete;

  // Opens `path` as OpenPrivateFile does and holds it. Answers 0, -EBUSY when another task
  // holds it, or -errno.
  int Take(const std::string& path);
  // The held file's descriptor, -1 before Take succeeds or after Release.
  int File() const { return file_.Get(); }
  // Ends the hold: the file is closed and the claim removed.
  void Release();

 private:
  int ClaimWithMark(const std::string& path);
  int ClaimOnce(const std::string& path);

  OwnedFd file_;
  std::string claim_;  // the claim's path where it has one
};

}  // namespace xldl
