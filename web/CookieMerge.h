#pragma once
// Cookie texts: items name=value separated by "; ".

#include "platform/text/Text.h"
#include "web/TextList.h"

namespace web {

// The text before the item's first "=", or the whole item without one, trimmed.
text::Text CookieName(const text::Text& item);

// Whether some element of the array has the name, compared exactly.
bool CookieListHasName(const TextArray& items, const text::Text& name);

// The received items in order, then the sent items whose names were not received; items
// whose value is "deleted" are left out and repeated items kept once. Both arguments are
// written: `sent` ends up holding the merged text, `received` the received text trimmed,
// with a blank after a final ";".
text::Text MergeCookies(text::Text& sent, text::Text& received);

}  // namespace web
