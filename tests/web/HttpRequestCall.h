#pragma once
// One call of the request routine with every parameter a field, so that a test sets only what
// it needs and reads every output afterwards; Run also times the call.

#include <chrono>
#include <cstdint>
#include <string>

#include "web/HttpRequest.h"

namespace webtest {

struct Call {
  std::string url;
  std::int32_t method = 0;
  std::string sendText;
  std::string sendCookies;
  std::string receivedCookies;
  std::string extraHeaders;
  std::string responseHeaders;
  bool forbidRedirects = false;
  std::string user, password, proxy, proxyUser, proxyPassword;
  std::int32_t timeout = 0;
  std::string location;
  std::string status;
  text::Bytes body;
  bool combine = true, defaults = true, normalize = true;
  text::Bytes sendBytes;
  std::string result;
  double seconds = 0;  // how long the call took

  Call& Run() {
    const auto start = std::chrono::steady_clock::now();
    result = web::HttpRequest(url, method, &sendText, &sendCookies, &receivedCookies, &extraHeaders,
                              &responseHeaders, forbidRedirects, &user, &password, &proxy,
                              &proxyUser, &proxyPassword, timeout, &location, &status, &body,
                              combine, defaults, &sendBytes, normalize);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return *this;
  }
};

}  // namespace webtest
