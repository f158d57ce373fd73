#include "web/CookieMerge.h"

#include <set>

namespace web {

namespace {

const text::Text kSeparator = "; ";

// A final ";" becomes a final separator, so that it yields no empty item.
text::Text TidyCookieText(const text::Text& text) {
  text::Text tidy = text::TrimText(text);
  if (!tidy.empty() && tidy.back() == ';') tidy += ' ';
  return tidy;
}

bool IsDeleted(const text::Text& item) { return text::RightText(item, 8) == "=deleted"; }

}  // namespace

text::Text CookieName(const text::Text& item) {
  int equals = text::FindText(item, "=");
  if (equals == -1) return text::TrimText(item);
  return text::TrimText(std::string_view(item).substr(0, equals - 1));
}

bool CookieListHasName(const TextArray& items, const text::Text& name) {
  for (const text::Text& item : items) {
    if (text::TextEquals(CookieName(item), name)) return true;
  }
  return false;
}

text::Text MergeCookies(text::Text& sent, text::Text& received) {
  sent = TidyCookieText(sent);
  received = TidyCookieText(received);
  TextArray sentItems = text::SplitText(sent, kSeparator);
  TextArray merged = text::SplitText(received, kSeparator);

  // A received item beats every sent one of its name; among sent ones the first wins. The
  // names so far are held in an ordered set rather than searched for in the list: a server
  // can set a hundred thousand cookies, and their names are its to choose.
  std::set<text::Text> names;
  for (const text::Text& item : merged) names.insert(CookieName(item));
  for (text::Text& item : sentItems) {
    if (names.insert(CookieName(item)).second) merged.push_back(std::move(item));
  }

  TextArray kept;
  for (text::Text& item : merged) {
    if (!IsDeleted(item)) kept.push_back(std::move(item));
  }
  sent = DedupeSeparatedText(text::JoinTexts(kept, kSeparator), kSeparator, true);
  return sent;
}

}  // namespace web
