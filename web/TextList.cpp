#include "web/TextList.h"

namespace web {

std::int32_t SplitCharacters(const frame::Text& text, TextArray& characters) {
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

std::int32_t FindInTextArray(const TextArray& array, const frame::Text& text) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (frame::TextEquals(array[i], text)) return static_cast<std::int32_t>(i + 1);
  }
  return -1;
}

frame::Text DedupeSeparatedText(const frame::Text& text, const frame::Text& separator,
                                bool bySeparator) {
  TextArray items;
  if (bySeparator) {
    items = frame::SplitText(text, separator);
  } else {
    SplitCharacters(text, items);
  }
  TextArray kept;
  for (frame::Text& item : items) {
    if (FindInTextArray(kept, item) == -1) kept.push_back(std::move(item));
  }
  if (kept.empty()) return {};
  return frame::JoinTexts(kept, separator);
}

}  // namespace web
