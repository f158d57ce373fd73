/*
 * Reads a batch file whole and runs its lines in order. Each line is split and parsed by the
 * batch-line helpers, echoed after the current directory as a prompt unless echo is off or the
 * line suppresses it, then either handled in place ("echo on/off") or passed to a command function
 * from a fixed table. Each command gets the words after its name and the current directory, which
 * is read afresh for each line. The error level is whatever the last line left: the command's
 * answer, 1 for a line that could not run, or 9009 for an unknown name.
 */
#include "platform/cmd/Interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/HandleOwners.h"
#include "platform/cmd/BatchLine.h"
#include "platform/cmd/Commands.h"

namespace cmd {
namespace {

using Command = int (*)(const std::vector<Word>&, const std::string&);

// Pairs a command name, matched through Word::Is, with the function that runs it and answers an
// error level.
struct CommandEntry {
  const char* name;
  Command run;
};

constexpr CommandEntry kCommands[] = {
    {"taskkill", TaskKillCommand},
    {"del", DelCommand},
    {"ren", RenCommand},
    {"start", StartCommand},
};

// Starts at 4096 bytes and doubles on ERANGE; any other error, or a failure once the buffer is
// above 1 MiB, answers empty, so the largest buffer tried is 2 MiB.
std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool UsesCurrentDirectory(const std::vector<Word>& words) {
  for (const Word& word : words) {
    if (word.HasCurrentDirectory()) return true;
  }
  return false;
}

}  // namespace

int RunBatch(std::string_view text) {
  bool echo = true;
  int level = 0;
  for (const std::string& raw : SplitBatchLines(text)) {
    // An overlong line ends the whole batch with 1 instead of being skipped like other lines that
    // cannot run.
    if (raw.size() > kMaxLineLength) {
      std::fprintf(stderr, "The input line is too long.\n");
      return 1;
    }
    BatchLine line = ParseBatchLine(raw);
    const std::string currentDirectory = CurrentDirectory();
    if (echo && !line.echoSuppressed && line.kind != LineKind::Empty) {
      std::printf("%s>%s\n", currentDirectory.c_str(), raw.c_str());
    }
    // Flushing here keeps the echoed line ahead of whatever the command writes to the unbuffered
    // standard error, or to streams a started program shares.
    std::fflush(stdout);
    if (line.kind == LineKind::Empty) continue;
    if (line.kind == LineKind::Unsupported) {
      std::fprintf(stderr, "Redirections, pipes and command separators are not supported: %s\n",
                   raw.c_str());
      level = 1;
      continue;
    }
    if (line.kind == LineKind::Malformed) {
      std::fprintf(stderr, "The syntax of the command is incorrect.\n");
      level = 1;
      continue;
    }
    // An unreadable directory fails only lines whose words depend on it; other lines still run.
    if (currentDirectory.empty() && UsesCurrentDirectory(line.words)) {
      std::fprintf(stderr, "The current directory cannot be read.\n");
      level = 1;
      continue;
    }
    const Word& name = line.words[0];
    const std::vector<Word> args(line.words.begin() + 1, line.words.end());
    if (name.Is("echo")) {
      if (args.size() == 1 && args[0].Is("off")) {
        echo = false;
      } else if (args.size() == 1 && args[0].Is("on")) {
        echo = true;
      } else {
        std::fprintf(stderr, "Only \"echo off\" and \"echo on\" are supported.\n");
        level = 1;
      }
      continue;
    }
    Command command = nullptr;
    for (const CommandEntry& entry : kCommands) {
      // No break: if two entries shared a name, the later one would be used.
      if (name.Is(entry.name)) command = entry.run;
    }
    if (command == nullptr) {
      std::fprintf(stderr,
                   "'%s' is not recognized as an internal or external command,\n"
                   "operable program or batch file.\n",
                   name.SystemText(currentDirectory).c_str());
      // A later line's level replaces this one, so it only survives when the unknown name is on
      // the last line.
      level = 9009;
      continue;
    }
    // Each command's level overwrites the running level, so an earlier failure is forgotten once a
    // later line succeeds.
    level = command(args, currentDirectory);
    std::fflush(stdout);
  }
  return level;
}

int RunBatchFile(const std::string& path) {
  OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.Get();
  if (fd < 0) {
    std::fprintf(stderr, "The batch file cannot be found: %s\n", path.c_str());
    return 1;
  }
  std::string text;
  char buffer[65536];
  bool tooLarge = false;
  bool failed = false;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    // The limit is checked before appending: a file of exactly 1 MiB is read in 16 chunks and
    // runs, while one byte more ends the loop with tooLarge.
    if (text.size() + static_cast<std::size_t>(n) > kMaxBatchSize) {
      tooLarge = true;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // The file is closed before any line runs, so no descriptor on it is held while the batch's
  // commands work on the files in its folder.
  file.Close();
  if (failed) {
    std::fprintf(stderr, "The batch file cannot be read: %s\n", path.c_str());
    return 1;
  }
  if (tooLarge) {
    std::fprintf(stderr, "The batch file is too large: %s\n", path.c_str());
    return 1;
  }
  return RunBatch(text);
}

}  // namespace cmd
