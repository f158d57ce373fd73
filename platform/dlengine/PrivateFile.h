#pragma once
// Opening the files a task writes beside its target (the partial body and its resume
// information). The save directory may be shared, so what lies at such a name is not trusted:
// a link planted there is not followed and another user's file is not taken over.

#include <string>

namespace xldl {

// Opens `path` for writing, creating it (mode 0666 less the umask) when absent. Refuses a
// symbolic link at the name, anything but a regular file, a file of another user, and a file
// with a second name (a hard link), writing nothing to it. Never blocks on a FIFO. Answers
// the descriptor, or -errno (-EPERM for a refused file).
int OpenPrivateFile(const std::string& path);

// Removes `path` when it is still the file open as `fd`; a name that meanwhile leads to
// something else is left alone.
void RemovePrivateFile(const std::string& path, int fd);

}  // namespace xldl
