#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/Durability.h"
#include "platform/cmd/Commands.h"
#include "platform/win32/ExclusiveRename.h"

namespace cmd {

int RenCommand(const std::vector<Word>& args, const std::string& currentDirectory) {
  if (args.size() != 2) {
    std::fprintf(stderr, "The syntax of the command is incorrect.\n");
    return 1;
  }
  const std::string source = args[0].SystemPath(currentDirectory);
  // The new name is a bare name: ren never moves an entry to another folder.
  const std::string newName = args[1].SystemText(currentDirectory);
  if (source.empty() || newName.empty() || newName == "." || newName == ".." ||
      newName.find_first_of("\\/:*?") != std::string::npos || args[0].HasWildcard()) {
    std::fprintf(stderr, "The syntax of the command is incorrect.\n");
    return 1;
  }
  std::string folder;
  std::size_t slash = source.find_last_of('/');
  if (slash != std::string::npos) folder = source.substr(0, slash + 1);
  const std::string target = folder + newName;

  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) {
    std::fprintf(stderr, "The system cannot find the file specified.\n");
    return 1;
  }
  // An existing entry of the new name is never replaced.
  if (const int error = RenameWithoutReplacing(source, target); error != 0) {
    if (error == EEXIST) {
      std::fprintf(stderr, "A duplicate file name exists, or the file cannot be found.\n");
    } else {
      std::fprintf(stderr, "Access is denied.\n");
    }
    return 1;
  }
  // The new name is on the disk before the next line of the batch runs, and with it what the
  // batch deleted in the folder before: a power cut after the swap leaves the new program.
  if (!FlushFolderOf(target)) {
    std::fprintf(stderr, "The request could not be performed because of an I/O device error.\n");
    return 1;
  }
  return 0;
}

}  // namespace cmd
