#include "platform/dlengine/HttpExchange.h"

#include <charconv>

#include "platform/curl/Curl.h"
#include "platform/dlengine/TaskRequest.h"
#include "platform/dlengine/XlDownload.h"

namespace xldl {
namespace {

constexpr std::size_t kMaxHeaderValue = 1024;
constexpr long kMaxRedirects = 10;

std::string Lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Digits only: no sign, no blanks, nothing that overflows 64 bits.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void ResponseHeadReader::Reset() { *this = ResponseHeadReader(); }

bool ResponseHeadReader::Feed(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    Reset();
    std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      auto status = ParseNumber(Trimmed(line.substr(space + 1, 3)));
      head_.status = status ? static_cast<long>(*status) : 0;
    }
    return false;
  }
  if (ended_) return false;  // a trailer
  if (Trimmed(line).empty()) {
    ended_ = true;
    if (head_.status >= 100 && head_.status < 200) return false;
    Settle();
    return true;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string name = Lowercase(Trimmed(line.substr(0, colon)));
  std::string_view value = Trimmed(line.substr(colon + 1));
  if (name == "transfer-encoding") coded_ = true;
  if (name == "content-length") {
    // A list of equal values ("5, 5") is one length; anything else leaves the end unknown.
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string_view::npos) comma = value.size();
      auto length = ParseNumber(Trimmed(value.substr(start, comma - start)));
      if (!length || (length_ && *length_ != *length)) lengthBad_ = true;
      if (length) length_ = length;
      start = comma + 1;
    }
  }
  if (value.size() > kMaxHeaderValue) return false;
  if (name == "content-range") head_.contentRange = value;
  if (name == "etag") head_.etag = value;
  if (name == "last-modified") head_.lastModified = value;
  return false;
}

void ResponseHeadReader::Settle() {
  // With a transfer coding the coding frames the body and any Content-Length is ignored.
  head_.badContentLength = !coded_ && lengthBad_;
  head_.contentLength = coded_ || lengthBad_ ? std::nullopt : length_;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  std::size_t dash = value.find('-');
  std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  auto first = ParseNumber(Trimmed(value.substr(0, dash)));
  auto last = ParseNumber(Trimmed(value.substr(dash + 1, slash - dash - 1)));
  auto total = ParseNumber(Trimmed(value.substr(slash + 1)));
  if (!first || !last || !total || *last < *first || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

NextHop FollowRedirect(const std::string& from, const char* location, long status, long followed) {
  if (location == nullptr) return {{}, kFailHttpStatusBase + static_cast<std::int32_t>(status)};
  if (followed + 1 > kMaxRedirects || !RedirectAllowed(from, location)) {
    return {{}, kFailRedirectRefused};
  }
  return {location, kFailNone};
}

namespace {

// Scheme, host and port, lower case; empty when curl cannot parse the address.
std::string OriginOf(const std::string& url) {
  curl::Url parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* raw = nullptr;
    curl_url_get(parsed.get(), part, &raw, CURLU_DEFAULT_PORT);
    curl::Chars text(raw);
    origin += (text ? Lowercase(text.get()) : std::string()) + "|";
  }
  return origin;
}

}  // namespace

bool SameOrigin(const std::string& a, const std::string& b) {
  std::string origin = OriginOf(a);
  return !origin.empty() && origin == OriginOf(b);
}

std::int32_t ClassifyCurlResult(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return kFailNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return kFailCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kFailTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return kFailTls;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kFailRedirectRefused;
    case CURLE_URL_MALFORMAT:
      return kFailBadAddress;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
      return kFailBadResponse;
    case CURLE_OUT_OF_MEMORY:
      return kFailNoResources;
    default:
      return kFailConnectionLost;
  }
}

bool IsRetryable(std::int32_t failCode) {
  return failCode == kFailConnectionLost || failCode == kFailTimedOut;
}

}  // namespace xldl
