#include "platform/frame/RunDirectory.h"

#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/win32/CodePage.h"

namespace frame {
namespace {

std::mutex g_mutex;
std::optional<Text> g_directory;

Text ExecutableDirectory() {
  std::string path(4096, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return Text();
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return Text();
  // The root keeps its one separator.
  path.resize(slash == 0 ? 1 : slash);
  return Utf8ToAnsi(path);
}

}  // namespace

Text RunDirectory() {
  std::lock_guard lock(g_mutex);
  if (!g_directory) g_directory = ExecutableDirectory();
  return *g_directory;
}

void SetRunDirectoryForTesting(const Text& directory) {
  std::lock_guard lock(g_mutex);
  g_directory = directory;
}

}  // namespace frame
