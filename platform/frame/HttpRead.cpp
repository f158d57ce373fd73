#include "platform/frame/HttpRead.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/curl/Curl.h"

namespace frame {
namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* userData) {
  auto* body = static_cast<Bytes*>(userData);
  size_t length = size * count;
  size_t room = kHttpReadLimit - body->size();
  if (length > room) {
    body->insert(body->end(), data, data + room);
    return 0;  // ends the transfer; what fitted is kept
  }
  body->insert(body->end(), data, data + length);
  return length;
}

void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Bytes HttpRead(const Text& url) {
  Bytes body;
  if (url.empty()) return body;
  InitialiseCurlOnce();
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
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  // A secure address must not be led to a plain one.
  const bool secure = url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0;
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl::VerifyPeers(handle);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

  // Any outcome keeps what arrived: an error page, a cut transfer or nothing at all.
  curl_easy_perform(handle);
  return body;
}

}  // namespace frame
