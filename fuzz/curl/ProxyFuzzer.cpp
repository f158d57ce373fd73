// The toolbox's reading of a proxy text over arbitrary bytes, for both schemes. Besides not
// crashing, a proxy it answers:
//   - is "http://host:port" with a port of 1 to 65535 that libcurl reads as the same host and
//     port, so that the proxy asked for is the one spoken to;
//   - has a user that is not empty and holds no colon, where it has one;
//   - written back as one entry for its scheme, reads as itself;
// and a text whose entries name no scheme gives the same proxy for both schemes.

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/curl/Curl.h"

namespace {

bool Same(const std::optional<curl::Proxy>& a, const std::optional<curl::Proxy>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->url == b->url && a->user == b->user && a->password == b->password);
}

std::string Part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return {};
  curl::Chars text(raw);
  return text.get();
}

// libcurl writes numeric addresses in their plain form ("127.1" as "127.0.0.1", "[::0001]" as
// "[::1]"); a name it keeps as it is.
bool SameHost(const std::string& read, const std::string& host) {
  if (read == host) return true;
  if (host.front() == '[') {
    unsigned char a[16], b[16];
    return read.size() > 2 && read.front() == '[' && host.back() == ']' &&
           inet_pton(AF_INET6, read.substr(1, read.size() - 2).c_str(), a) == 1 &&
           inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), b) == 1 &&
           std::memcmp(a, b, sizeof a) == 0;
  }
  unsigned char address[4];
  return inet_pton(AF_INET, read.c_str(), address) == 1;
}

void CheckProxy(const curl::Proxy& proxy, bool secure) {
  const std::string_view url = proxy.url;
  Check(url.substr(0, 7) == "http://", "a proxy address without http://");
  const std::size_t colon = url.rfind(':');
  Check(colon > 7, "a proxy address without a port");
  const std::string host(url.substr(7, colon - 7));
  const std::string port(url.substr(colon + 1));
  Check(!host.empty() && !port.empty() && port.size() <= 5 && port.front() != '0',
        "a proxy address with a malformed host or port");
  long number = 0;
  for (char c : port) {
    Check(c >= '0' && c <= '9', "a port that is no number");
    number = number * 10 + (c - '0');
  }
  Check(number >= 1 && number <= 65535, "a port out of range");
  Check(!proxy.user || (!proxy.user->empty() && proxy.user->find(':') == std::string::npos),
        "a user that is empty or holds a colon");
  Check(proxy.user || proxy.password.empty(), "a password without a user");

  // libcurl must read the address as it stands.
  curl::Url parsed(curl_url());
  Check(parsed != nullptr, "no memory");
  Check(curl_url_set(parsed.get(), CURLUPART_URL, proxy.url.c_str(), 0) == CURLUE_OK,
        "a proxy address libcurl cannot read");
  Check(SameHost(Part(parsed.get(), CURLUPART_HOST), host), "libcurl reads another proxy host");
  Check(Part(parsed.get(), CURLUPART_PORT) == port, "libcurl reads another proxy port");

  std::string entry = secure ? "https=http://" : "http=http://";
  if (proxy.user) {
    entry += *proxy.user;
    if (!proxy.password.empty()) entry += ":" + proxy.password;
    entry += "@";
  }
  entry += url.substr(7);
  Check(Same(curl::ParseProxy(entry, secure), proxy), "a proxy written back reads otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<curl::Proxy> plain = curl::ParseProxy(text, false);
  std::optional<curl::Proxy> secure = curl::ParseProxy(text, true);
  if (plain) CheckProxy(*plain, false);
  if (secure) CheckProxy(*secure, true);
  if (text.find('=') == std::string_view::npos) {
    Check(Same(plain, secure), "a text without schemes reads otherwise for each scheme");
  }
  return 0;
}
