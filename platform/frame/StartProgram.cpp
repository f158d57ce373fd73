#include "platform/frame/StartProgram.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/base/HandleOwners.h"
#include "platform/cmd/ProcessStart.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SystemPath.h"

namespace frame {
namespace {

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

std::mutex g_interpreterMutex;
std::span<const std::uint8_t> g_interpreter;

// Words of a command line: blanks separate outside quotes, a quote that is never closed
// runs to the end.
std::vector<text::Text> SplitCommandLine(const text::Text& commandLine) {
  std::vector<text::Text> words;
  text::Text word;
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

bool NamesProgramFile(const text::Text& name) {
  const std::string path = ToSystemPath(name);
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The program and its arguments. A quoted program name ends at a quote that a blank or the
// end of the line follows; a name here may itself hold such a quote (a folder named
// `a" b`), so of the names that could end there the longest that names a file is taken,
// never a shorter one, which would be another file in a folder above. Without one, the words
// are split as usual.
std::vector<text::Text> CommandWords(const text::Text& commandLine) {
  if (!commandLine.empty() && commandLine[0] == '"') {
    for (std::size_t end = commandLine.size(); end-- > 1;) {
      const bool closes =
          commandLine[end] == '"' && (end + 1 == commandLine.size() ||
                                      commandLine[end + 1] == ' ' || commandLine[end + 1] == '\t');
      if (!closes) continue;
      text::Text name = commandLine.substr(1, end - 1);
      if (!NamesProgramFile(name)) continue;
      std::vector<text::Text> words{std::move(name)};
      for (text::Text& word : SplitCommandLine(commandLine.substr(end + 1))) {
        words.push_back(std::move(word));
      }
      return words;
    }
  }
  return SplitCommandLine(commandLine);
}

bool IsBatchFile(const std::string& path) {
  return EndsWithIgnoringAsciiCase(path, ".bat") || EndsWithIgnoringAsciiCase(path, ".cmd");
}

// The interpreter runs from a sealed in-memory file, so it leaves nothing on disk and its
// process is named after it, never after the program that started it.
OwnedFd OpenInterpreterImage() {
  std::span<const std::uint8_t> bytes;
  {
    std::lock_guard lock(g_interpreterMutex);
    bytes = g_interpreter;
  }
  if (bytes.empty()) return OwnedFd();
  OwnedFd file(::memfd_create("cmd.exe", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC));
  if (!file.Valid() && errno == EINVAL) {
    file.Reset(::memfd_create("cmd.exe", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  }
  if (!file.Valid()) return OwnedFd();
  if (!WriteAll(file.Get(), bytes)) return OwnedFd();
  ::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return file;
}

}  // namespace

void SetCommandInterpreter(std::span<const std::uint8_t> image) {
  std::lock_guard lock(g_interpreterMutex);
  g_interpreter = image;
}

bool StartProgram(const text::Text& commandLine, bool wait, int /*windowMode*/) {
  const std::vector<text::Text> words = CommandWords(commandLine);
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
    const OwnedFd interpreter = OpenInterpreterImage();
    if (!interpreter.Valid()) return false;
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
