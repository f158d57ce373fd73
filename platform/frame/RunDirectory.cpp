/*
 * Finds the directory the executable lies in and judges whether it can serve as the run directory:
 * held exactly in code page 936 and free of backslashes. The executable is located through
 * /proc/self/exe, or else through the resolved start path. The judgement is made once, through a
 * function-local static forced at load time. RunDirectory returns the directory, and
 * RunDirectoryRefusal builds the message explaining a fault, marking unusable characters with "□".
 */
#include "platform/frame/RunDirectory.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/win32/CodePage.h"

#ifdef UPDATER_TESTING
#include "platform/frame/RunDirectoryTesting.h"
#endif

namespace frame {
namespace {

// readlink writes no terminating NUL. A result that fills the whole buffer may be cut short, so
// the buffer is doubled (4096, 8192, …) until the link fits. An error gives an empty string so the
// caller falls back.
std::string ReadExecutableLink() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Without /proc the path the program was started by is the only witness; it is taken only
// when it still resolves to a regular file. It is read before anything can change the
// current directory, against which a relative start path resolves.
std::string StartedExecutablePath() {
  const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started == nullptr || *started == '\0') return {};
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(started, nullptr), &std::free);
  if (resolved == nullptr) return {};
  struct stat info {};
  if (::stat(resolved.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return resolved.get();
}

std::string ExecutablePath() {
  std::string linked = ReadExecutableLink();
  if (!linked.empty()) return linked;
  return StartedExecutablePath();
}

// The length of the well-formed UTF-8 character at the start of `bytes` and its code point,
// or 0 for a byte that begins none.
size_t Utf8Character(std::string_view bytes, char32_t& codePoint) {
  // Callers pass non-empty views only. Lead bytes C0, C1 and F5-FF begin nothing. For "é" (C3 A9):
  // 0xC3&0x1F is 3, then (3<<6)|(0xA9&0x3F) is 0xE9, and length 2 is returned.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms such as C0 80, and the surrogate range D800-DFFF is
  // refused.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

bool IsUtf8(std::string_view bytes) {
  char32_t codePoint = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8Character(bytes.substr(i), codePoint);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The folder as far as a Text can show it: each character that has no place in one becomes
// "□"; the code points of those that are characters are collected, each once.
text::Text ShownFolder(std::string_view folder, std::vector<char32_t>& unusable) {
  text::Text shown;
  for (size_t i = 0; i < folder.size();) {
    char32_t codePoint = 0;
    const size_t length = Utf8Character(folder.substr(i), codePoint);
    const std::optional<std::string> ansi =
        length == 0 ? std::nullopt : Utf8ToAnsiExact(folder.substr(i, length));
    if (ansi) {
      shown += *ansi;
    } else {
      shown += "□";
      if (length != 0 && std::find(unusable.begin(), unusable.end(), codePoint) == unusable.end()) {
        unusable.push_back(codePoint);
      }
    }
    // A byte that begins no character advances by one, so each bad byte yields its own "□" and no
    // code point.
    i += length == 0 ? 1 : length;
  }
  return shown;
}

text::Text CodePointList(const std::vector<char32_t>& codePoints) {
  // Only the first eight code points are listed; a suffix marks a longer list. %04X pads to four
  // digits, so U+1F600 keeps all five.
  constexpr size_t kListed = 8;
  text::Text list;
  for (size_t i = 0; i < codePoints.size() && i < kListed; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(codePoints[i]));
    if (!list.empty()) list += "、";
    list += code;
  }
  if (codePoints.size() > kListed) list += "等";
  return list;
}

#ifdef UPDATER_TESTING
std::mutex g_overrideMutexForTesting;
std::optional<text::Text> g_overriddenForTesting;
#endif

// Made while the program loads, before any code of the program can change the current
// directory.
[[maybe_unused]] const RunDirectoryCheck& g_checkedAtLoad = ExecutableRunDirectory();

}  // namespace

RunDirectoryCheck CheckRunDirectory(std::string_view executablePath) {
  RunDirectoryCheck check;
  const size_t slash = executablePath.rfind('/');
  // A relative path or a path without a slash keeps the default NotFound fault.
  if (executablePath.empty() || executablePath[0] != '/' || slash == std::string_view::npos) {
    return check;
  }
  // The root keeps its one separator.
  check.systemFolder = std::string(executablePath.substr(0, slash == 0 ? 1 : slash));
  const std::optional<std::string> ansi = Utf8ToAnsiExact(check.systemFolder);
  // Conversion is judged first, so a path that is both unconvertible and contains "\" is reported
  // by its encoding fault. Invalid UTF-8 and a valid character outside the code page are told
  // apart here. The directory stays empty unless there is no fault.
  if (!ansi) {
    check.fault = IsUtf8(check.systemFolder) ? RunDirectoryFault::OutsideCodePage
                                             : RunDirectoryFault::NotUtf8;
  } else if (check.systemFolder.find('\\') != std::string::npos) {
    check.fault = RunDirectoryFault::Backslash;
  } else {
    check.fault = RunDirectoryFault::None;
    check.directory = *ansi;
  }
  return check;
}

const RunDirectoryCheck& ExecutableRunDirectory() {
  // Initialised once, thread-safely, by the language's rule for function-local statics.
  static const RunDirectoryCheck check = CheckRunDirectory(ExecutablePath());
  return check;
}

text::Text RunDirectory() {
#ifdef UPDATER_TESTING
  {
    std::lock_guard lock(g_overrideMutexForTesting);
    // A directory set by a test wins over the executable's one.
    if (g_overriddenForTesting) return *g_overriddenForTesting;
  }
#endif
  return ExecutableRunDirectory().directory;
}

text::Text RunDirectoryRefusal(const RunDirectoryCheck& check) {
  // Not found has no folder to show, so only the short message is returned. For None, only the
  // folder lines come back.
  if (check.fault == RunDirectoryFault::NotFound) {
    return "更新程序找不到自己所在的文件夹，不能运行。";
  }
  std::vector<char32_t> unusable;
  text::Text text = "更新程序不能在这个文件夹中运行：\n";
  text += ShownFolder(check.systemFolder, unusable);
  text += "\n";
  const text::Text elsewhere = "请把更新程序放到名称只用中文、英文字母和数字的文件夹中再运行。";
  switch (check.fault) {
    case RunDirectoryFault::NotUtf8:
      text += "文件夹的路径中有不能识别的文字编码（以“□”标出）。\n" + elsewhere;
      break;
    case RunDirectoryFault::OutsideCodePage:
      text += "文件夹的路径中有本程序不能使用的字符（以“□”标出：" + CodePointList(unusable) +
              "）。\n" + elsewhere;
      break;
    case RunDirectoryFault::Backslash:
      text +=
          "文件夹的名称中有“\\”，本程序会把它当作文件夹的分隔符。\n"
          "请去掉名称中的“\\”，或把更新程序放到其他文件夹中再运行。";
      break;
    case RunDirectoryFault::CannotEnter:
      text += "不能进入这个文件夹。\n请检查文件夹的权限，或把更新程序放到其他文件夹中再运行。";
      break;
    default:
      break;
  }
  return text;
}

#ifdef UPDATER_TESTING
// A later call replaces the earlier directory.
void SetRunDirectoryForTesting(const text::Text& directory) {
  std::lock_guard lock(g_overrideMutexForTesting);
  g_overriddenForTesting = directory;
}
#endif

}  // namespace frame
