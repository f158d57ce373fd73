#pragma once
#include "platform/text/Text.h"

// The update list as fetched at start, read up to its first zero byte; empty until then and
// when the fetch brought nothing.
extern text::Text UpdateListText;

// Whether the list arrived whole; false when its read broke off or was given up, and
// UpdateListText then holds the part received.
extern bool UpdateListWhole;

// Fetches the list from the update server and keeps it in UpdateListText.
void FetchUpdateList();
