#include "platform/win32/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/SystemPath.h"

namespace {

// Hidden, system and archive are stored as the text "0x" followed by their bits in hex
// (for instance "0x22"), the form Samba also reads. A directory keeps its read-only mark there
// too: on the system that mark does not stop writing into the directory.
constexpr char kAttributeName[] = "user.DOSATTRIB";
constexpr DWORD kStoredBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kStoredDirectoryBits = kStoredBits | FILE_ATTRIBUTE_READONLY;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Reads the marks of what the name leads to, or of the name itself when `ofTheName` is set.
DWORD ReadStoredBits(const std::string& path, DWORD mask, bool ofTheName = false) {
  char value[64] = {};
  ssize_t n =
      (ofTheName ? lgetxattr : getxattr)(path.c_str(), kAttributeName, value, sizeof value - 1);
  if (n <= 0) return 0;
  value[n] = '\0';
  char* end = nullptr;
  unsigned long bits = std::strtoul(value, &end, 16);
  if (end == value) return 0;
  return static_cast<DWORD>(bits) & mask;
}

std::string StoredText(DWORD bits) {
  char value[16];
  const int len = std::snprintf(value, sizeof value, "0x%X", static_cast<unsigned>(bits));
  return std::string(value, static_cast<size_t>(len));
}

// Writes the marks of the name itself. Answers false only for a failure other than a file
// system without extended attributes.
bool WriteStoredBits(const std::string& path, DWORD bits) {
  int rc = 0;
  if (bits == 0) {
    rc = lremovexattr(path.c_str(), kAttributeName);
    if (rc != 0 && errno == ENODATA) rc = 0;
  } else {
    const std::string value = StoredText(bits);
    rc = lsetxattr(path.c_str(), kAttributeName, value.data(), value.size(), 0);
  }
  if (rc == 0) return true;
  return errno == ENOTSUP || errno == EOPNOTSUPP;
}

// The mode of the name itself; a name that has become a link since is refused, not followed.
int ChangeMode(const std::string& path, mode_t mode) {
  return fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  if (lpFileName == nullptr || *lpFileName == '\0') return INVALID_FILE_ATTRIBUTES;
  std::string path = ToSystemPath(lpFileName);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) {
    return ReadStoredBits(path, kStoredDirectoryBits) | FILE_ATTRIBUTE_DIRECTORY;
  }
  DWORD attributes = ReadStoredBits(path, kStoredBits);
  if ((st.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Every call acts on the name itself, so that a link put at a name the program marks never
// carries the change to a file elsewhere; a link keeps no attributes of its own here.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  if (lpFileName == nullptr || *lpFileName == '\0') return FALSE;
  std::string path = ToSystemPath(lpFileName);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return FALSE;
  const mode_t mode = st.st_mode & 07777;
  const bool directory = S_ISDIR(st.st_mode);
  const DWORD mask = directory ? kStoredDirectoryBits : kStoredBits;
  const bool readOnly = !directory && (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  const DWORD stored = dwFileAttributes & mask;

  // Extended attributes of the user namespace can only be written while the entry is writable.
  const bool writable = (mode & kWriteBits) != 0;
  bool modeChanged = false;
  if (stored != ReadStoredBits(path, mask, true)) {
    if (!writable) {
      if (ChangeMode(path, mode | S_IWUSR) != 0) return FALSE;
      modeChanged = true;
    }
    if (!WriteStoredBits(path, stored)) {
      if (modeChanged) ChangeMode(path, mode);
      return FALSE;
    }
  }
  mode_t target = mode;
  if (!directory) target = readOnly ? (mode & ~kWriteBits) : (writable ? mode : (mode | S_IWUSR));
  if ((target != mode || modeChanged) && ChangeMode(path, target) != 0) return FALSE;
  return TRUE;
}

BOOL SetNewFileMarks(int fd, DWORD dwFileAttributes) {
  const DWORD stored = dwFileAttributes & kStoredBits;
  if (stored == 0) return TRUE;
  const std::string value = StoredText(stored);
  if (fsetxattr(fd, kAttributeName, value.data(), value.size(), 0) == 0) return TRUE;
  return errno == ENOTSUP || errno == EOPNOTSUPP ? TRUE : FALSE;
}
