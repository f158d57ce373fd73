/*
 * Makes nested directories under a root by recursing to the outermost missing level first. A set
 * of paths already made cuts the recursion short.
 */
#include "archive/CreateDirectoriesUnderRoot.h"

#include <string>

#include "archive/EntryNameCheck.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Directories.h"

namespace {

// Example: for a/b/c with a already made, the call recurses to a/b, which recurses to a; a is
// found in made, so only a/b and then a/b/c are created.
void CreateLevels(const std::string& root, const std::string& path, MadeDirectories& made) {
  if (made.contains(path)) return;
  const int separator = FindLastSeparator(path.c_str());
  if (separator > 0) CreateLevels(root, path.substr(0, static_cast<size_t>(separator)), made);
  const std::string directory = root + path;
  if (directory.size() < MAX_PATH) CreateDirectoryA(directory.c_str(), nullptr);
  made.insert(path);
}

}  // namespace

int FindLastSeparator(LPCSTR text) {
  if (text == nullptr) return -1;
  int last = -1;
  for (int at = 0; text[at] != '\0';) {
    if (text[at] == '/' || text[at] == '\\') last = at;
    // A lead byte skips its trail byte, so a trail byte equal to "\" is not taken for a separator.
    // A lead byte just before the end counts alone.
    at += IsDBCSLeadByte(static_cast<BYTE>(text[at])) && text[at + 1] != '\0' ? 2 : 1;
  }
  return last;
}

void CreateDirectoriesUnderRoot(LPCSTR root, LPCSTR path, MadeDirectories& made) {
  if (path == nullptr || *path == '\0' || !IsContainedEntryName(path)) return;
  try {
    // A null root counts as empty, so the path is made relative to the current directory.
    CreateLevels(root != nullptr ? root : "", path, made);
  } catch (const std::exception&) {
    // Out of memory: the directories that were made stay.
  }
}
