#include "web/CookieMerge.h"

#include <set>

namespace web {

namespace {

const frame::Text kSeparator = "; ";

// A final ";" becomes a final separator, so that it yields no empty item.
frame::Text TidyCookieText(const frame::Text& text) {
  frame::Text tidy = frame::TrimText(text);
  if (!tidy.empty() && tidy.back() == ';') tidy += ' ';
  return tidy;
}

bool IsDeleted(const frame::Text& item) { return frame::RightText(item, 8) == "=deleted"; }

}  // namespace

frame::Text CookieName(const frame::Text& item) {
  int equals = frame::FindText(item, "=");
  if (equals == -1) return frame::TrimText(item);
  return frame::TrimText(std::string_view(item).substr(0, equals - 1));
}

bool CookieListHasName(const TextArray& items, const frame::Text& name) {
  for (const frame::Text& item : items) {
    if (frame::TextEquals(CookieName(item), name)) return true;
  }
  return false;
}

frame::Text MergeCookies(frame::Text& sent, frame::Text& received) {
  sent = TidyCookieText(sent);
  received = TidyCookieText(received);
  TextArray sentItems = frame::SplitText(sent, kSeparator);
  TextArray merged = frame::SplitText(received, kSeparator);

  // A received item beats every sent one of its name; among sent ones the first wins. The
  // names so far are held in an ordered set rather than searched for in the list: a server
  // can set a hundred thousand cookies, and their names are its to choose.
  std::set<frame::Text> names;
  for (const frame::Text& item : merged) names.insert(CookieName(item));
  for (frame::Text& item : sentItems) {
    if (names.insert(CookieName(item)).second) merged.push_back(std::move(item));
  }

  TextArray kept;
  for (frame::Text& item : merged) {
    if (!IsDeleted(item)) kept.push_back(std::move(item));
  }
  sent = DedupeSeparatedText(frame::JoinTexts(kept, kSeparator), kSeparator, true);
  return sent;
}

}  // namespace web
