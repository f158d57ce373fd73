#include "web/TextList.h"

#include <set>
#include <string_view>

namespace web {

std::int32_t SplitCharacters(const text::Text& text, TextArray& characters) {
  characters.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t width = 1;
    if (pos + 1 < text.size()) {
      auto byte = static_cast<unsigned char>(text[pos]);
      if (byte > 0x80 || (byte == '\r' && text[pos + 1] == '\n')) width = 2;
    }
    characters.push_back(text.substr(pos, width));
    pos += width;
  }
  return static_cast<std::int32_t>(characters.size());
}

std::int32_t FindInTextArray(const TextArray& array, const text::Text& text) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (text::TextEquals(array[i], text)) return static_cast<std::int32_t>(i + 1);
  }
  return -1;
}

text::Text DedupeSeparatedText(const text::Text& text, const text::Text& separator,
                               bool bySeparator) {
  TextArray items;
  if (bySeparator) {
    items = text::SplitText(text, separator);
  } else {
    SplitCharacters(text, items);
  }
  // The items kept so far are looked up in an ordered set, not searched for one by one, so
  // that a long text (a server's cookies) takes n log n steps rather than n squared.
  std::set<std::string_view> kept;
  text::Text out;
  for (const text::Text& item : items) {
    if (!kept.insert(item).second) continue;
    if (kept.size() > 1) out += separator;
    out += item;
  }
  return out;
}

}  // namespace web
