#pragma once
// The parts of an HTTP exchange over libcurl that the transfer relies on, each behind a
// contract of its own: reading the response head from curl's header lines, the byte range of
// a partial answer, the redirect policy, the origin that cookies belong to and what a curl
// result means for the task.

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xldl {

// The final head of one response, as far as the transfer uses it.
struct ResponseHead {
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

// Reads the header lines that curl's header callback hands over during one request (one hop of
// a redirect chain), with CURLOPT_SUPPRESS_CONNECT_HEADERS set so a proxy's answer to CONNECT
// never arrives here.
//
// Contract: Feed() takes every line in order, CR LF included. It answers true exactly once per
// head that is final (status 200 and above): on the blank line that ends it; Head() then holds
// it. Interim 1xx heads are read and forgotten when the next status line begins. Lines after a
// final head's blank line are trailers of a chunked body and change nothing. A header value
// longer than 1 KiB is treated as absent rather than kept in part.
class ResponseHeadReader {
 public:
  bool Feed(std::string_view line);
  const ResponseHead& Head() const { return head_; }
  void Reset();

 private:
  void Settle();

  ResponseHead head_;
  bool ended_ = false;  // the blank line of the current head has come
  bool coded_ = false;  // a Transfer-Encoding frames the body
  std::optional<std::int64_t> length_;
  bool lengthBad_ = false;
};

struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = 0;
};

// "bytes first-last/total" with first <= last < total; anything else, including a total of
// "*", is empty: such a part cannot be placed in the file.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// Where a redirect leads. Called for a final head with a 3xx status once its body is done:
// `location` is curl's CURLINFO_REDIRECT_URL (the Location resolved against `from`; null when
// the answer names none) and `followed` counts the redirects this attempt has followed so far.
// Answers the next address with failCode 0, or a FailCode: 10000 + the status when there is no
// Location, kFailRedirectRefused after 10 redirects or for a step RedirectAllowed refuses.
struct NextHop {
  std::string url;
  std::int32_t failCode = 0;
};
NextHop FollowRedirect(const std::string& from, const char* location, long status, long followed);

// True when both addresses have the same scheme, host and port (the default port filled in),
// compared without regard to case; an address curl cannot parse matches nothing.
bool SameOrigin(const std::string& a, const std::string& b);

// What a finished curl transfer means for the task, as a FailCode: 0 for CURLE_OK. A result
// that says the connection broke or answered nothing usable after it was made is
// kFailConnectionLost, which the transfer retries; so is kFailTimedOut.
std::int32_t ClassifyCurlResult(CURLcode code);

// The FailCodes after which the transfer tries again: the link dropped or stalled. A definite
// answer (an HTTP error status, a bad response) and local failures are final.
bool IsRetryable(std::int32_t failCode);

}  // namespace xldl
