#pragma once
// What the writers of files named by path share: the folder a name lies in, and whether a name
// still leads to the file a descriptor has open. Header-only, as HandleOwners.h.

#include <sys/stat.h>

#include <string>

// The folder of a system path ("/" separators): "." for a bare name, "/" for one at the root.
inline std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True while `path` is still the entry that `fd` has open, not a link or what took its place.
inline bool NamesOpenFile(const std::string& path, int fd) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
