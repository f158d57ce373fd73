#pragma once
// The frame's plain HTTP read, as the update list is fetched at start: one GET with the
// request of an old system client (HTTP/1.0, its user agent, any type accepted, no cached
// copy), the system's proxy settings from the environment, certificates always verified.

#include "platform/text/Text.h"

namespace frame {

// Bodies larger than this are cut: the read keeps the first kHttpReadLimit bytes.
constexpr size_t kHttpReadLimit = 16 * 1024 * 1024;

// The response body whatever the status; the bytes received so far when the transfer breaks
// off; empty when no connection or request could be made. Redirects are followed (at most
// 10), never from https to plain http. Blocks the calling thread for the whole exchange: a
// list that keeps arriving is read to its end; the read gives up on a server that sends less
// than about 1 KiB a second for 30 seconds, and ends after ten minutes in any case. `whole`,
// where given, tells whether the final answer's body arrived to its end: false when the read
// broke off, was given up or cut at kHttpReadLimit, or no answer came.
text::Bytes HttpRead(const text::Text& url, bool* whole = nullptr);

}  // namespace frame
