#include "platform/frame/RunProgram.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/cmd/ProcessStart.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SystemPath.h"

namespace resources {
// The command interpreter's executable ("cmd.exe"), compiled into the program.
std::span<const std::uint8_t> CommandInterpreter();
}  // namespace resources

namespace frame {
namespace {

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Words of a command line: blanks separate outside quotes, a quote that is never closed
// runs to the end.
std::vector<Text> SplitCommandLine(const Text& commandLine) {
  std::vector<Text> words;
  Text word;
  bool inWord = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

bool NamesProgramFile(const Text& name) {
  const std::string path = ToSystemPath(name);
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The program and its arguments. A quoted program name ends at a quote that a blank or the
// end of the line follows; a name here may itself hold such a quote (a folder named
// `a" b`), so of the names that could end there the longest that names a file is taken,
// never a shorter one, which would be another file in a folder above. Without one, the words
// are split as usual.
std::vector<Text> CommandWords(const Text& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    for (std::size_t end = commandLine.size(); end-- > 1;) {
      const bool closes =
          commandLine[end] == '"' && (end + 1 == commandLine.size() ||
                                      commandLine[end + 1] == ' ' || commandLine[end + 1] == '\t');
      if (!closes) continue;
      Text name = commandLine.substr(1, end - 1);
      if (!NamesProgramFile(name)) continue;
      std::vector<Text> words = SplitCommandLine(commandLine.substr(end + 1));
      words.insert(words.begin(), std::move(name));
      return words;
    }
  }
  return SplitCommandLine(commandLine);
}

bool IsBatchFile(const std::string& path) {
  if (path.size() < 4) return false;
  const char* extension = path.c_str() + path.size() - 4;
  return ::strcasecmp(extension, ".bat") == 0 || ::strcasecmp(extension, ".cmd") == 0;
}

// The interpreter runs from a sealed in-memory file, so it leaves nothing on disk and its
// process is named after it, never after the program that started it.
int OpenInterpreterImage() {
  std::span<const std::uint8_t> bytes = resources::CommandInterpreter();
  if (bytes.empty()) return -1;
  int fd = ::memfd_create("cmd.exe", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create("cmd.exe", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

}  // namespace

bool RunProgram(const Text& commandLine, bool wait, int /*windowMode*/) {
  const std::vector<Text> words = CommandWords(commandLine);
  if (words.empty()) return false;
  const std::string program = ToSystemPath(words[0]);
  if (program.empty()) return false;
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;

  cmd::ProgramImage image;
  std::vector<std::string> argv;
  int error = 0;
  if (IsBatchFile(program)) {
    // The interpreter takes no batch parameters, so the words after the file are not given.
    Fd interpreter(OpenInterpreterImage());
    if (interpreter.Get() < 0) return false;
    image.fd = interpreter.Get();
    argv = {"cmd.exe", "/c", program};
    return cmd::StartProgram(image, argv, wait, error);
  }
  image.path = program;
  argv = {program};
  for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(AnsiToUtf8(words[i]));
  return cmd::StartProgram(image, argv, wait, error);
}

}  // namespace frame
