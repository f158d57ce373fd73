#include "platform/frame/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/FileAttributes.h"
#include "platform/win32/SystemPath.h"

namespace frame {
namespace {

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool FileExists(const Text& path) {
  if (path.empty()) return false;
  struct stat info;
  return ::lstat(ToSystemPath(path).c_str(), &info) == 0;
}

bool WriteToFile(const Text& path, const Bytes& bytes) {
  if (path.empty()) return false;
  FileDescriptor file{
      ::open(ToSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  int fd = file.fd;
  file.fd = -1;
  return ::close(fd) == 0;
}

bool SetFileAttributes(const Text& path, DWORD attributes) {
  return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

bool CreateDirectory(const Text& path) {
  if (path.empty()) return false;
  return ::mkdir(ToSystemPath(path).c_str(), 0777) == 0;
}

bool DeleteFile(const Text& path) {
  if (path.empty()) return false;
  return ::unlink(ToSystemPath(path).c_str()) == 0;
}

}  // namespace frame
