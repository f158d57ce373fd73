#include "platform/win32/SystemPath.h"

#include <algorithm>
#include <optional>

#include "platform/win32/CodePage.h"

std::string ToSystemPath(std::string_view ansiPath) {
  // Most paths are ASCII, which is the same text in both forms; only the separators change.
  if (std::all_of(ansiPath.begin(), ansiPath.end(),
                  [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; })) {
    std::string same(ansiPath);
    std::replace(same.begin(), same.end(), '\\', '/');
    return same;
  }
  std::optional<std::u16string> wide = AnsiToUtf16Exact(ansiPath);
  if (!wide || wide->find(u'\0') != std::u16string::npos) return std::string();
  // Separators are replaced on the decoded characters: the second byte of a double-byte
  // character may be 0x5C.
  std::replace(wide->begin(), wide->end(), u'\\', u'/');
  std::string utf8;
  if (wide->empty()) return utf8;
  int needed = WideCharToMultiByte(CP_UTF8, 0, wide->data(), static_cast<int>(wide->size()),
                                   nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return utf8;
  utf8.resize(static_cast<size_t>(needed));
  WideCharToMultiByte(CP_UTF8, 0, wide->data(), static_cast<int>(wide->size()), utf8.data(), needed,
                      nullptr, nullptr);
  return utf8;
}
