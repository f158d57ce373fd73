#include "platform/frame/HttpRead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "platform/curl/Curl.h"

#ifdef UPDATER_TESTING
#include "platform/frame/HttpReadTesting.h"
#endif

namespace frame {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kHttpReadSlowBytesPerSecond = 1024;

// The longest a read may take from its start, and how long a server may send below the slow
// rate before the read gives up; only the testing library lets tests shorten them.
constexpr std::chrono::milliseconds kReadTimeLimit = std::chrono::minutes(10);
constexpr std::chrono::seconds kReadSlowWindow = std::chrono::seconds(30);
#ifdef UPDATER_TESTING
std::atomic<long long> httpReadTimeLimitForTesting{kReadTimeLimit.count()};
std::atomic<long> httpReadSlowSecondsForTesting{static_cast<long>(kReadSlowWindow.count())};
#endif

std::chrono::milliseconds ReadTimeLimit() {
#ifdef UPDATER_TESTING
  return std::chrono::milliseconds(httpReadTimeLimitForTesting.load());
#else
  return kReadTimeLimit;
#endif
}

long ReadSlowSeconds() {
#ifdef UPDATER_TESTING
  return httpReadSlowSecondsForTesting.load();
#else
  return static_cast<long>(kReadSlowWindow.count());
#endif
}

// One hop's answer as it comes in: its head, and whether its body is the one to keep.
struct Hop {
  curl::ResponseHead head;
  std::string url;
  curl::Redirect redirect;  // where a redirect answer leads; its body is never the list
  text::Bytes* body = nullptr;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t length = size * count;
  curl::ResponseHead::Line line = hop->head.Feed(std::string_view(data, length));
  if (line == curl::ResponseHead::Line::TooLong) return 0;
  if (line == curl::ResponseHead::Line::Final)
    hop->redirect = curl::RedirectOf(hop->url, hop->head);
  return length;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t length = size * count;
  if (!hop->head.Complete() || hop->redirect.kind != curl::Redirect::Kind::None) return length;
  text::Bytes& body = *hop->body;
  size_t room = kHttpReadLimit - body.size();
  if (length > room) {
    body.insert(body.end(), data, data + room);
    return 0;  // ends the transfer; what fitted is kept
  }
  body.insert(body.end(), data, data + length);
  return length;
}

}  // namespace

#ifdef UPDATER_TESTING
void testing::SetHttpReadTimeLimit(std::chrono::milliseconds limit) {
  httpReadTimeLimitForTesting = limit.count();
}

void testing::SetHttpReadSlowWindow(std::chrono::seconds window) {
  httpReadSlowSecondsForTesting = static_cast<long>(window.count());
}
#endif

text::Bytes HttpRead(const text::Text& url, bool* whole) {
  text::Bytes body;
  if (whole != nullptr) *whole = false;
  if (url.empty()) return body;
  curl::Start();
  curl::Easy curl(curl_easy_init());
  if (!curl) return body;

  curl_slist* headers = nullptr;
  for (const char* line : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"}) {
    curl_slist* grown = curl_slist_append(headers, line);
    if (!grown) {
      curl_slist_free_all(headers);
      return body;
    }
    headers = grown;
  }
  curl::List headerList(headers);

  CURL* handle = curl.get();
  curl::Prepare(handle);
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
  // A server that keeps sending is read to the end, however long the list takes; one that
  // sends less than about a KiB a second for the slow window is given up.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kHttpReadSlowBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, ReadSlowSeconds());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CollectBody);

  // The time limit only keeps a server that trickles just above the slow rate from holding
  // the window away for good; any outcome keeps what arrived: an error page, a cut transfer
  // or nothing at all.
  const Clock::time_point deadline = Clock::now() + ReadTimeLimit();
  std::string address = url;
  for (int hops = 0;; ++hops) {
    Hop hop;
    hop.url = address;
    hop.body = &body;
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (curl_easy_perform(handle) != CURLE_OK) break;
    if (hop.redirect.kind != curl::Redirect::Kind::Follow) {
      // A redirect not followed has no body that is kept.
      if (whole != nullptr) *whole = hop.redirect.kind == curl::Redirect::Kind::None;
      break;
    }
    if (hops + 1 > curl::kMaxRedirects) break;
    address = hop.redirect.url;
  }
  return body;
}

}  // namespace frame
