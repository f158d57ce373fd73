/*
 * Makes directories, reads the working directory and flushes a file system. Each one converts
 * between the caller's paths and system paths and maps errno to the system's error codes.
 */
#include "platform/win32/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/HandleOwners.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SystemPath.h"

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) {
  // The byte limit is checked on the caller's string, before any conversion.
  if (lpPathName == nullptr || *lpPathName == '\0' || std::strlen(lpPathName) >= MAX_PATH) {
    return FALSE;
  }
  try {
    const std::string path = ToSystemPath(lpPathName);
    if (path.empty()) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
    // The mode is reduced by the process umask.
    if (mkdir(path.c_str(), 0777) == 0) return TRUE;
    // Only EEXIST and ENOENT keep their meaning; every other errno is reported as access denied.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                 : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED));
    return FALSE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  try {
    // With a null buffer and size 0, glibc allocates a buffer of the needed size, which is freed
    // after the conversion.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return 0;
    std::string ansi = Utf8ToAnsi(cwd);
    std::free(cwd);
    // Keeps length + 1 from wrapping around in the DWORD answer.
    if (ansi.size() >= 0xFFFFFFFFu) return 0;
    const auto length = static_cast<DWORD>(ansi.size());
    // For an 11-byte directory name, a buffer of 11 bytes is too small for the terminator, so the
    // answer is 12 and nothing is copied.
    if (lpBuffer == nullptr || nBufferLength <= length) return length + 1;
    std::memcpy(lpBuffer, ansi.c_str(), ansi.size() + 1);
    return length;
  } catch (const std::exception&) {
    return 0;
  }
}

BOOL FlushVolumeOfDirectory(LPCSTR lpPathName) {
  if (lpPathName == nullptr) return FALSE;
  const std::string path = ToSystemPath(lpPathName);
  if (path.empty()) return FALSE;
  OwnedFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // syncfs flushes the whole file system that holds the descriptor, not only this directory.
  return folder.Valid() && ::syncfs(folder.Get()) == 0 ? TRUE : FALSE;
}
