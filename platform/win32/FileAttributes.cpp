#include "platform/win32/FileAttributes.h"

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

DWORD ReadStoredBits(const std::string& path, DWORD mask) {
  char value[64] = {};
  ssize_t n = getxattr(path.c_str(), kAttributeName, value, sizeof value - 1);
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

// Answers false only for a failure other than a file system without extended attributes.
bool WriteStoredBits(const std::string& path, DWORD bits) {
  int rc = 0;
  if (bits == 0) {
    rc = removexattr(path.c_str(), kAttributeName);
    if (rc != 0 && errno == ENODATA) rc = 0;
  } else {
    const std::string value = StoredText(bits);
    rc = setxattr(path.c_str(), kAttributeName, value.data(), value.size(), 0);
  }
  if (rc == 0) return true;
  return errno == ENOTSUP || errno == EOPNOTSUPP;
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

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  if (lpFileName == nullptr || *lpFileName == '\0') return FALSE;
  std::string path = ToSystemPath(lpFileName);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FALSE;
  const mode_t mode = st.st_mode & 07777;
  const bool directory = S_ISDIR(st.st_mode);
  const DWORD mask = directory ? kStoredDirectoryBits : kStoredBits;
  const bool readOnly = !directory && (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  const DWORD stored = dwFileAttributes & mask;

  // Extended attributes of the user namespace can only be written while the entry is writable.
  const bool writable = (mode & kWriteBits) != 0;
  bool modeChanged = false;
  if (stored != ReadStoredBits(path, mask)) {
    if (!writable) {
      if (chmod(path.c_str(), mode | S_IWUSR) != 0) return FALSE;
      modeChanged = true;
    }
    if (!WriteStoredBits(path, stored)) {
      if (modeChanged) chmod(path.c_str(), mode);
      return FALSE;
    }
  }
  mode_t target = mode;
  if (!directory) target = readOnly ? (mode & ~kWriteBits) : (writable ? mode : (mode | S_IWUSR));
  if ((target != mode || modeChanged) && chmod(path.c_str(), target) != 0) return FALSE;
  return TRUE;
}

BOOL SetNewFileMarks(int fd, DWORD dwFileAttributes) {
  const DWORD stored = dwFileAttributes & kStoredBits;
  if (stored == 0) return TRUE;
  const std::string value = StoredText(stored);
  if (fsetxattr(fd, kAttributeName, value.data(), value.size(), 0) == 0) return TRUE;
  return errno == ENOTSUP || errno == EOPNOTSUPP ? TRUE : FALSE;
}
