#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/base/AsciiCase.h"
#include "platform/cmd/Commands.h"
#include "platform/cmd/ProcessStart.h"

namespace cmd {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A name without an extension is looked for as NAME.exe, as the system's search would; only
// the current directory is searched.
std::string Resolve(const std::string& name, const std::string& currentDirectory) {
  std::string path =
      name.starts_with("/") || currentDirectory.empty() ? name : currentDirectory + "/" + name;
  const std::size_t slash = path.find_last_of('/');
  if (path.find('.', slash + 1) == std::string::npos) path += ".exe";
  return IsRegularFile(path) ? path : std::string();
}

// Windows has no execute permission: a program that came as a download is runnable by whoever
// may read it as soon as it is there, so execute is given wherever read is, as far as the
// umask allows, and always to the owner, who starts it now.
void MakeExecutable(const std::string& path) {
  struct stat info {};
  if (!EndsWithIgnoringAsciiCase(path, ".exe") || ::stat(path.c_str(), &info) != 0) return;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t execute = (((info.st_mode & 0444) >> 2) & ~mask) | S_IXUSR;
  if ((info.st_mode & execute) != execute) ::chmod(path.c_str(), (info.st_mode & 07777) | execute);
}

}  // namespace

int StartCommand(const std::vector<Word>& args, const std::string& currentDirectory) {
  if (args.empty() || (!args[0].HasCurrentDirectory() && args[0].Literal().starts_with("/"))) {
    std::fprintf(stderr, "The syntax of the command is incorrect.\n");
    return 1;
  }
  const std::string name = args[0].SystemPath(currentDirectory);
  const std::string path = name.empty() ? std::string() : Resolve(name, currentDirectory);
  if (path.empty()) {
    std::fprintf(stderr, "The system cannot find the file %s.\n", name.c_str());
    return 1;
  }
  MakeExecutable(path);
  std::vector<std::string> argv = {path};
  for (std::size_t i = 1; i < args.size(); ++i)
    argv.push_back(args[i].SystemText(currentDirectory));
  int error = 0;
  if (!StartProgram(ProgramImage{path, -1}, argv, false, error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace cmd
