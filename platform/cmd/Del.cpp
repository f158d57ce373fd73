#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/cmd/Commands.h"

namespace cmd {
namespace {

constexpr unsigned long kHiddenOrSystem = 0x2 | 0x4;

// Hidden and system live in the user.DOSATTRIB extended attribute, as the file layer keeps
// them.
bool IsHiddenOrSystem(const std::string& path) {
  char value[64] = {};
  ssize_t n = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  if (n <= 0) return false;
  return (std::strtoul(value, nullptr, 16) & kHiddenOrSystem) != 0;
}

}  // namespace

int DelCommand(const std::vector<Word>& args, const std::string& currentDirectory) {
  bool force = false;
  bool allAttributes = false;
  std::vector<std::pair<std::string, bool>> paths;  // the path, and whether it has a wildcard
  for (const Word& arg : args) {
    if (arg.Is("/q")) {
      // Nothing is ever asked.
    } else if (arg.Is("/f")) {
      force = true;
    } else if (arg.Is("/a")) {
      allAttributes = true;
    } else if (!arg.HasCurrentDirectory() && arg.Literal().starts_with("/")) {
      std::fprintf(stderr, "Invalid switch - \"%s\".\n", arg.SystemText(currentDirectory).c_str());
      return 1;
    } else {
      paths.emplace_back(arg.SystemPath(currentDirectory), arg.HasWildcard());
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "The syntax of the command is incorrect.\n");
    return 1;
  }
  int level = 0;
  for (const auto& [path, wildcard] : paths) {
    // Wildcards are not expanded, so a name holding one is never taken literally either.
    if (path.empty() || wildcard) {
      std::fprintf(stderr, "The filename, directory name, or volume label syntax is incorrect.\n");
      level = 1;
      continue;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || (!allAttributes && IsHiddenOrSystem(path))) {
      std::fprintf(stderr, "Could Not Find %s\n", path.c_str());
      level = 1;
      continue;
    }
    // The system's del would empty a directory; deleting files one by one is all it does here.
    if (S_ISDIR(info.st_mode)) {
      std::fprintf(stderr, "%s is a directory; only files are deleted.\n", path.c_str());
      level = 1;
      continue;
    }
    const bool readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if ((readOnly && !force) || ::unlink(path.c_str()) != 0) {
      std::fprintf(stderr, "%s\nAccess is denied.\n", path.c_str());
      level = 1;
    }
  }
  return level;
}

}  // namespace cmd
