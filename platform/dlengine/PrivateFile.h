#pragma once
// Opening the files a task writes beside its target (the partial body and its resume
// information). The save directory may be shared, so what lies at such a name is not trusted:
// a link planted there is not followed and another user's file is not taken over.

#include <string>

namespace xldl {

// Opens `path` for writing, creating it (mode 0666 less the umask) when absent; a file this
// call creates is used whichever owner the file system shows for it. What existed already is
// used only when it is a regular file with no second name (hard link) that is this user's own,
// or shows the fixed owner of a folder that only that owner may write into. A symbolic link,
// FIFO or hard link at the name is refused, nothing written to it; another plain file there is
// removed and replaced by a new one, and refused where it cannot be removed. Never blocks on a
// FIFO. Answers the descriptor, or -errno (-EPERM for a refused entry).
int OpenPrivateFile(const std::string& path);

// Removes `path` when it is still the file open as `fd`; a name that meanwhile leads to
// something else is left alone.
void RemovePrivateFile(const std::string& path, int fd);

}  // namespace xldl
