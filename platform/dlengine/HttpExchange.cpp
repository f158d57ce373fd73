/*
 * Turns a final response head and a transfer's outcome into what the download task acts on.
 * ReadAnswer keeps the status, the range and validators, and one trusted body length.
 * ParseContentRange turns a partial answer's range into numbers. FailCodeOf and IsRetryable decide
 * how a finished transfer fails and whether it is tried again.
 */
#include "platform/dlengine/HttpExchange.h"

#include <charconv>
#include <vector>

#include "platform/dlengine/XlDownload.h"

namespace xldl {
namespace {

// Kept drops a longer value whole, so a 1025-byte ETag reads as empty.
constexpr std::size_t kMaxKeptValue = 1024;

// Digits only: no sign, no blanks, nothing that overflows 64 bits.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  // The first-character test refuses a leading '-' that from_chars would take, and blanks and '+'
  // as well.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "12abc", or a value past 64 bits, gives nothing.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Kept(const curl::ResponseHead& head, std::string_view name) {
  std::string value = head.Value(name);
  return value.size() > kMaxKeptValue ? std::string() : value;
}

}  // namespace

Answer ReadAnswer(const curl::ResponseHead& head) {
  Answer answer;
  answer.status = head.Status();
  answer.contentRange = Kept(head, "Content-Range");
  answer.etag = Kept(head, "ETag");
  answer.lastModified = Kept(head, "Last-Modified");
  // With a transfer coding the coding frames the body and any Content-Length is ignored.
  if (!head.Values("Transfer-Encoding").empty()) return answer;
  // A list of equal values ("5, 5"), on one line or several, is one length; anything else
  // leaves the end unknown.
  std::optional<std::int64_t> length;
  for (const std::string& line : head.Values("Content-Length")) {
    std::string_view value(line);
    std::size_t start = 0;
    // "<=" also reads the piece after the last comma. For "5, 5" both pieces agree and the length
    // is 5. For "5, 6" or "5," (an empty last piece) the length is marked bad.
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string_view::npos) comma = value.size();
      auto item = ParseNumber(curl::Trimmed(value.substr(start, comma - start)));
      if (!item || (length && *length != *item)) answer.badContentLength = true;
      if (item) length = item;
      start = comma + 1;
    }
  }
  if (!answer.badContentLength) answer.contentLength = length;
  return answer;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  std::size_t dash = value.find('-');
  std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  auto first = ParseNumber(curl::Trimmed(value.substr(0, dash)));
  auto last = ParseNumber(curl::Trimmed(value.substr(dash + 1, slash - dash - 1)));
  auto total = ParseNumber(curl::Trimmed(value.substr(slash + 1)));
  if (!first || !last || !total || *last < *first || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::int32_t FailCodeOf(curl::Outcome outcome) {
  switch (outcome) {
    case curl::Outcome::Done:
      return kFailNone;
    case curl::Outcome::CannotResolve:
    case curl::Outcome::CannotConnect:
      return kFailCannotConnect;
    case curl::Outcome::TimedOut:
      return kFailTimedOut;
    case curl::Outcome::Tls:
      return kFailTls;
    case curl::Outcome::RedirectRefused:
      return kFailRedirectRefused;
    case curl::Outcome::BadAddress:
      return kFailBadAddress;
    case curl::Outcome::BadResponse:
      return kFailBadResponse;
    case curl::Outcome::NoResources:
      return kFailNoResources;
    // A cut-short body, a refusal by the client's own callback and a lost connection all fall to
    // kFailConnectionLost.
    case curl::Outcome::CutShort:
    case curl::Outcome::Refused:
    case curl::Outcome::ConnectionLost:
      break;
  }
  return kFailConnectionLost;
}

// A connect failure is retried only after an answer was read. IsRetryable(kFailCannotConnect,
// false) is false.
bool IsRetryable(std::int32_t failCode, bool transferBegun) {
  return failCode == kFailConnectionLost || failCode == kFailTimedOut ||
         (transferBegun && failCode == kFailCannotConnect);
}

}  // namespace xldl
