/*
 * Builds temporary names from "~", a hex number, the process's writer mark and ".tmp", and sweeps
 * a folder for names of that shape. Each name is parsed back to its mark, and a regular file whose
 * writer has ended is unlinked through the open directory's descriptor.
 */
#include "platform/win32/MarkedTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "platform/base/HandleOwners.h"
#include "platform/base/WriterMark.h"
#include "platform/win32/SystemPath.h"

namespace {

constexpr std::string_view kEnd = ".tmp";

bool HexDigits(std::string_view text, bool dashes) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (dashes && c == '-'))) return false;
  }
  return true;
}

// The writer's mark in a name of the form "~N.MARK.tmp", or empty.
std::string_view MarkIn(std::string_view name) {
  if (!name.starts_with('~') || !name.ends_with(kEnd)) return {};
  // For "~1f.ab-cd.tmp" this leaves "1f.ab-cd". The first dot splits off "1f", which must be
  // lowercase hex, from the mark "ab-cd".
  name = name.substr(1, name.size() - 1 - kEnd.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || !HexDigits(name.substr(0, dot), false)) return {};
  const std::string_view mark = name.substr(dot + 1);
  return HexDigits(mark, true) ? mark : std::string_view();
}

}  // namespace

std::string MarkedTemporaryName(const std::string& directory, std::uint32_t number) {
  char digits[8];
  // A 32-bit number takes at most 8 hex digits, so the buffer always holds it; the text is taken
  // up to end, with no terminator.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number, 16);
  return directory + WithOwnWriterMark(std::string("~").append(digits, end), kEnd);
}

void RemoveEndedWritersTemporaries(const std::string& directory) {
  const std::string folder = directory.empty() ? "." : ToSystemPath(directory.c_str());
  if (folder.empty()) return;
  OwnedHandle<DIR, ::closedir> listing(::opendir(folder.c_str()));
  if (listing == nullptr) return;
  const int folderFd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view mark = MarkIn(entry->d_name);
    if (mark.empty() || !WriterHasEnded(mark)) continue;
    // Links are not followed, so a link or folder of that name is left alone; a failed unlink is
    // passed over.
    struct stat found {};
    if (::fstatat(folderFd, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(found.st_mode)) {
      ::unlinkat(folderFd, entry->d_name, 0);
    }
  }
}
