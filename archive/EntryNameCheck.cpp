/*
 * Rejects archive entry names that could leave their target directory. A name fails for a leading
 * separator, a colon or a ".." component. The components are checked twice: once walking
 * double-byte characters whole, and once on the name converted to the file system's form. A
 * conversion that throws or comes out empty also rejects.
 */
#include "archive/EntryNameCheck.h"

#include <string_view>

#include "platform/win32/CodePage.h"
#include "platform/win32/SystemPath.h"

namespace {

bool HasParentComponent(std::string_view path, bool doubleByteAware) {
  size_t start = 0;
  size_t at = 0;
  while (at <= path.size()) {
    const bool end = at == path.size();
    if (end || path[at] == '/' || path[at] == '\\') {
      // Example: a/../b splits into a, .. and b, and answers true; a component such as "...x" does
      // not match.
      if (path.substr(start, at - start) == "..") return true;
      start = at + 1;
      ++at;
      continue;
    }
    at += doubleByteAware && IsDBCSLeadByte(static_cast<BYTE>(path[at])) && at + 1 < path.size()
              ? 2
              : 1;
  }
  return false;
}

}  // namespace

bool IsContainedEntryName(LPCSTR name) {
  if (name == nullptr || *name == '\0') return true;
  const std::string_view text(name);
  if (text.front() == '/' || text.front() == '\\') return false;
  // 0x3A is never the second byte of a double-byte character, so a byte search is exact.
  if (text.find(':') != std::string_view::npos) return false;
  if (HasParentComponent(text, true)) return false;
  try {
    const std::string system = ToSystemPath(text);
    return !system.empty() && system.front() != '/' && !HasParentComponent(system, false);
  } catch (const std::exception&) {
    return false;
  }
}
