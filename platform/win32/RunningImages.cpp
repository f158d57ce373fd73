#include "platform/win32/RunningImages.h"

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/HandleOwners.h"

namespace {

// Whether the file at the path is that file and cannot be a program image: a regular file
// whose first bytes are not an ELF header. A file that cannot be read is not cleared this way.
bool CannotBeAnImage(const std::string& systemPath, dev_t device, ino_t inode) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  // Looked at without a trace in its access time, where the file's owner allows that.
  int fd = open(systemPath.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(systemPath.c_str(), kFlags);
  const OwnedFd file(fd);
  struct stat st {};
  if (!file.Valid() || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device ||
      st.st_ino != inode) {
    return false;
  }
  char head[4] = {};
  const ssize_t got = pread(file.Get(), head, sizeof head, 0);
  return got != static_cast<ssize_t>(sizeof head) || std::memcmp(head,
                                                                 "\x7F"
                                                                 "ELF",
                                                                 4) != 0;
}

bool IsImageOf(const std::string& process, dev_t device, ino_t inode) {
  struct stat st {};
  return stat((process + "/exe").c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// A mapping that runs code from the file: "start-end perms offset major:minor inode path".
bool MapsCodeOf(const std::string& process, dev_t device, ino_t inode) {
  OwnedHandle<FILE, std::fclose> maps(std::fopen((process + "/maps").c_str(), "re"));
  if (!maps) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, maps.get()) != nullptr) {
    char perms[8] = {};
    unsigned major = 0, minor = 0;
    unsigned long long number = 0;
    const bool code =
        std::sscanf(line, "%*x-%*x %7s %*x %x:%x %llu", perms, &major, &minor, &number) == 4 &&
        perms[2] == 'x' && number == inode && major == ::major(device) && minor == ::minor(device);
    if (code) return true;
    // The rest of a line longer than the buffer is its path, no mapping of its own.
    while (std::strchr(line, '\n') == nullptr &&
           std::fgets(line, sizeof line, maps.get()) != nullptr) {
    }
  }
  return false;
}

// Where /proc does not show this process (a namespace that hides it), its own image, by the
// path it was started by, and the libraries it has loaded are still known.
bool IsOwnImageOrLibrary(dev_t device, ino_t inode) {
  struct Wanted {
    dev_t device;
    ino_t inode;
    bool Is(const char* path) const {
      struct stat st {};
      return path != nullptr && *path != '\0' && stat(path, &st) == 0 && st.st_dev == device &&
             st.st_ino == inode;
    }
  } wanted{device, inode};
  if (wanted.Is(reinterpret_cast<const char*>(getauxval(AT_EXECFN)))) return true;
  return dl_iterate_phdr(
             [](dl_phdr_info* info, size_t, void* data) {
               return static_cast<const Wanted*>(data)->Is(info->dlpi_name) ? 1 : 0;
             },
             &wanted) != 0;
}

}  // namespace

bool IsRunningImage(const std::string& systemPath, dev_t device, ino_t inode) {
  if (CannotBeAnImage(systemPath, device, inode)) return false;
  OwnedHandle<DIR, ::closedir> proc(opendir("/proc"));
  bool sawSelf = false;
  while (proc != nullptr) {
    const dirent* entry = readdir(proc.get());
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    sawSelf = sawSelf || pid == getpid();
    const std::string process = std::string("/proc/") + entry->d_name;
    if (IsImageOf(process, device, inode) || MapsCodeOf(process, device, inode)) return true;
  }
  return !sawSelf && IsOwnImageOrLibrary(device, inode);
}
