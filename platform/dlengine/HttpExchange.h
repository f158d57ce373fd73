#pragma once
// What the transfer reads from an HTTP answer on top of the libcurl toolbox's reading of the
// head: the fields it relies on, the byte range of a partial answer, and what a finished
// transfer means for the task.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/curl/Curl.h"

namespace xldl {

// The final head of one response, as far as the transfer uses it.
struct Answer {
  long status = 0;  // 0 when the status line could not be read
  // The body's length when the head announces one that can be trusted; empty when it
  // announces none or the body is chunked (the chunks then carry the framing).
  std::optional<std::int64_t> contentLength;
  // A Content-Length that is no number, overflows 64 bits, or disagrees with another one.
  // The body's end is then unknown, so the answer cannot be used.
  bool badContentLength = false;
  std::string contentRange;
  std::string etag;
  std::string lastModified;
};

// The fields of a complete final head. Every Content-Length line counts; a value the transfer
// keeps (the range and the validators, which go into the resume information and into If-Range)
// is treated as absent when it is longer than 1 KiB, rather than kept in part.
Answer ReadAnswer(const curl::ResponseHead& head);

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = 0;
};

// "bytes first-last/total" with first <= last < total; anything else, including a total of
// "*", is empty: such a part cannot be placed in the file.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// What a finished transfer's outcome means for the task, as a FailCode: 0 when it is done.
// A body cut short or a connection that broke once the exchange was under way is
// kFailConnectionLost, which the transfer retries; so is kFailTimedOut.
std::int32_t FailCodeOf(curl::Outcome outcome);

// The FailCodes after which the transfer tries again: the link dropped or stalled, and, once
// the task's transfer has begun (an answer was read), a server that cannot be reached again
// (refused, unreachable, its name unknown for now), as while it restarts or the network comes
// back. A definite answer (an HTTP error status, a bad response) and local failures are final,
// and so is a server that could not be reached at the first try.
bool IsRetryable(std::int32_t failCode, bool transferBegun);

}  // namespace xldl
