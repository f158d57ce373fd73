/*
 * Chooses the name a finished download takes and names its partial file. A name is free when
 * nothing is there, when a link is there, or when a writable regular file is there that no process
 * runs. ChooseFinalName tries the plain name, then numbered ones up to 9999.
 */
#include "platform/dlengine/TargetName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/base/HandleOwners.h"

namespace xldl {
namespace {

constexpr int kMaxNumber = 9999;

bool IsFree(const std::string& path) {
  struct stat entry {};
  // Any lstat error other than a missing entry leaves the name taken.
  if (lstat(path.c_str(), &entry) != 0) return errno == ENOENT;
  if (S_ISLNK(entry.st_mode)) return true;  // renaming replaces the link itself
  if (!S_ISREG(entry.st_mode)) return false;
  if ((entry.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return !IsRunningProgram(path);
}

bool AnyProcessRuns(const struct stat& file) {
  OwnedHandle<DIR, ::closedir> proc(opendir("/proc"));
  if (!proc) return false;
  while (dirent* entry = readdir(proc.get())) {
    // Only numeric entries are processes; a failed stat of one's exe link is skipped.
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::string exe = std::string("/proc/") + entry->d_name + "/exe";
    struct stat image {};
    if (stat(exe.c_str(), &image) == 0 && image.st_dev == file.st_dev &&
        image.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsRunningProgram(const std::string& path) {
  // On Linux, opening a running program's image for writing fails with ETXTBSY; O_NONBLOCK keeps a
  // FIFO from blocking the open.
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && errno == ETXTBSY) return true;
  if (fd >= 0) close(fd);
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return false;
  return AnyProcessRuns(file);
}

std::string NumberedName(const std::string& name, int n) {
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".cfg" with 1 gives ".cfg(1)", and
  // "a.tar.gz" with 2 gives "a.tar(2).gz".
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "(" + std::to_string(n) + ")" + name.substr(dot);
}

std::string TemporaryName(const std::string& name, std::string_view suffix,
                          std::string_view infoSuffix) {
  if (name.size() + suffix.size() + infoSuffix.size() <= NAME_MAX)
    return name + std::string(suffix);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  // The 17 covers "~" and the 16 digits: with suffixes of 5 and 4 bytes, 229 bytes are kept, so
  // the info file's name is 255 bytes. The loop then steps back over UTF-8 continuation bytes so
  // the cut starts a character.
  std::size_t keep = NAME_MAX - suffix.size() - infoSuffix.size() - 17;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + "~" + digits + std::string(suffix);
}

std::optional<std::string> ChooseFinalName(const std::string& directory, const std::string& name) {
  if (IsFree(directory + "/" + name)) return name;
  for (int n = 1; n <= kMaxNumber; ++n) {
    std::string candidate = NumberedName(name, n);
    if (IsFree(directory + "/" + candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace xldl
