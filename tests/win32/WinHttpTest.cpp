// The WinHTTP layer under the HTTP request routine: address cracking, the handle table and
// the contract of the header query.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/win32/WinHttp.h"
#include "tests/support/RawServer.h"

namespace {

std::u16string Part(LPWSTR pointer, DWORD length) {
  return pointer == nullptr ? std::u16string() : std::u16string(pointer, length);
}

// A GET on a session and connection of its own to 127.0.0.1, all three handles closed at the
// end, request first. A time-out in milliseconds is set on the session before it connects.
struct Call {
  Call(int port, const char16_t* path, int timeout = 0) {
    session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    if (timeout > 0) timeoutsSet = WinHttpSetTimeouts(session, timeout, timeout, timeout, timeout);
    connection = WinHttpConnect(session, u"127.0.0.1", static_cast<INTERNET_PORT>(port), 0);
    request = WinHttpOpenRequest(connection, u"GET", path, nullptr, nullptr, nullptr, 0);
  }
  ~Call() {
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  bool timeoutsSet = true;
};

TEST(HttpRequestLayerTest, CracksHttpAndHttpsAddresses) {
  struct Case {
    std::u16string url;
    bool ok;
    INTERNET_SCHEME scheme;
    std::u16string host;
    INTERNET_PORT port;
    std::u16string path;
    std::u16string extra;
  } cases[] = {
      {u"https://example.com/a/b.zip?x=1#f", true, 2, u"example.com", 443, u"/a/b.zip", u"?x=1#f"},
      {u"HTTP://Host:8080", true, 1, u"Host", 8080, u"", u""},
      {u"http://user:pw@host?q", true, 1, u"host", 80, u"", u"?q"},
      {u"http://[::1]:81/p", true, 1, u"[::1]", 81, u"/p", u""},
      {u"", false, 0, u"", 0, u"", u""},
      {u"ftp://host/", false, 0, u"", 0, u"", u""},
      {u"http:/host/", false, 0, u"", 0, u"", u""},
      {u"http://:80/", false, 0, u"", 0, u"", u""},
      {u"http://host:65536/", false, 0, u"", 0, u"", u""},
      {u"http://host:8x/", false, 0, u"", 0, u"", u""},
  };
  for (const Case& c : cases) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    BOOL ok = WinHttpCrackUrl(c.url.c_str(), static_cast<DWORD>(c.url.size()), 0, &parts);
    std::string name(c.url.begin(), c.url.end());
    ASSERT_EQ(ok != FALSE, c.ok) << name;
    if (!c.ok) continue;
    EXPECT_EQ(parts.nScheme, c.scheme) << name;
    EXPECT_EQ(Part(parts.lpszHostName, parts.dwHostNameLength), c.host) << name;
    EXPECT_EQ(parts.nPort, c.port) << name;
    EXPECT_EQ(Part(parts.lpszUrlPath, parts.dwUrlPathLength), c.path) << name;
    EXPECT_EQ(Part(parts.lpszExtraInfo, parts.dwExtraInfoLength), c.extra) << name;
  }
}

TEST(HttpRequestLayerTest, StaleAndWrongHandlesFailWithoutHarm) {
  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  HINTERNET connection = WinHttpConnect(session, u"127.0.0.1", 1, 0);
  ASSERT_NE(connection, nullptr);
  DWORD flags = 0;
  // A session is no request.
  EXPECT_FALSE(WinHttpSetOption(session, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(WinHttpOpenRequest(session, u"GET", u"/", nullptr, nullptr, nullptr, 0), nullptr);

  HINTERNET request = WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr, 0);
  ASSERT_NE(request, nullptr);
  // Closing the parents first leaves the request usable until it is closed itself.
  EXPECT_TRUE(WinHttpCloseHandle(connection));
  EXPECT_TRUE(WinHttpCloseHandle(session));
  EXPECT_TRUE(WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags));
  DWORD size = 0;
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size,
                                   nullptr));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  EXPECT_TRUE(WinHttpCloseHandle(request));

  for (HINTERNET stale : {session, connection, request, static_cast<HINTERNET>(nullptr)}) {
    EXPECT_FALSE(WinHttpCloseHandle(stale));
    EXPECT_EQ(WinHttpGetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WinHttpSetTimeouts(stale, 1, 1, 1, 1));
    EXPECT_FALSE(WinHttpReceiveResponse(stale, nullptr));
    DWORD available = 0;
    EXPECT_FALSE(WinHttpQueryDataAvailable(stale, &available));
  }
}

TEST(HttpRequestLayerTest, RejectsHeaderLinesThatCouldSplitTheRequest) {
  Call call(1, u"/");
  HINTERNET request = call.request;
  for (std::u16string bad :
       {u"X-A: 1\nX-B: 2", u"X-A: 1\rX-B: 2", u"no colon", u": empty name", u"Bad Name: 1"}) {
    EXPECT_FALSE(WinHttpAddRequestHeaders(request, bad.c_str(), static_cast<DWORD>(bad.size()),
                                          WINHTTP_ADDREQ_FLAG_ADD));
    EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_INVALID_HEADER);
  }
  std::u16string good = u"X-A: 1\r\n\r\nX-B: 2\r\n";
  EXPECT_TRUE(WinHttpAddRequestHeaders(request, good.c_str(), static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_ADD));
}

TEST(HttpRequestLayerTest, RawHeadersAreAskedForSizeFirst) {
  loopback::RawServer server([](const std::string&) {
    return loopback::RawReply{loopback::Answer("200 OK", {"X-A: 1"}, "body")};
  });
  Call call(server.Port(), u"/");
  HINTERNET request = call.request;
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
  const std::u16string expected =
      u"HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 4\r\nConnection: close\r\n\r\n";
  DWORD size = 0;
  EXPECT_FALSE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size,
                                   nullptr));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, (expected.size() + 1) * 2);
  std::u16string buffer(expected.size() + 1, u'x');
  EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, buffer.data(),
                                  &size, nullptr));
  EXPECT_EQ(size, expected.size() * 2);
  EXPECT_EQ(buffer, expected + u'\0');
}

// A redirect within the same server goes out on the connection that is kept open; the
// receive time-out holds on that reused connection as on a new one.
TEST(HttpRequestLayerTest, TheReceiveTimeOutHoldsAfterARedirectOnTheSameConnection) {
  loopback::RawServer server([](const std::string& request) {
    if (request.starts_with("GET /start ")) {
      loopback::RawReply reply{"HTTP/1.1 302 Found\r\nLocation: /end\r\nContent-Length: 0\r\n\r\n"};
      reply.keepOpen = true;
      return reply;
    }
    loopback::RawReply late{loopback::Answer("200 OK", {}, "late")};
    late.delay = 5000;
    return late;
  });
  Call call(server.Port(), u"/start", 500);
  ASSERT_TRUE(call.timeoutsSet);
  HINTERNET request = call.request;
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_TIMEOUT);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_TRUE(server.Requests()[1].starts_with("GET /end "));
}

// With the layer's own cookie handling on, a cookie set by a redirect goes out with the
// request to its target.
TEST(HttpRequestLayerTest, ACookieSetByARedirectGoesToItsTarget) {
  loopback::RawServer server([](const std::string& request) {
    if (request.starts_with("GET /start ")) {
      return loopback::RawReply{
          loopback::Answer("302 Found", {"Location: /end", "Set-Cookie: k=v; Path=/"})};
    }
    return loopback::RawReply{loopback::Answer("200 OK", {}, "end")};
  });
  Call call(server.Port(), u"/start");
  HINTERNET request = call.request;
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(request, nullptr));
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(loopback::Head(server.Requests()[1]).find("\r\nCookie: k=v\r\n"), std::string::npos);
}

// The body of a redirect is read and let go only up to a limit, so a redirect whose body
// never ends cannot hold the call.
TEST(HttpRequestLayerTest, ARedirectWithAnOversizedBodyIsNotFollowed) {
  loopback::RawServer server([](const std::string& request) {
    if (request.starts_with("GET /start ")) {
      return loopback::RawReply{loopback::Answer("302 Found", {"Location: /end"},
                                                 std::string(kWinHttpDrainLimit + 1, 'x'))};
    }
    return loopback::RawReply{loopback::Answer("200 OK", {}, "end")};
  });
  Call call(server.Port(), u"/start");
  HINTERNET request = call.request;
  ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The connect wait is the connect time-out alone, counted from the resolved name, not the
// resolve and connect time-outs added up: beside a resolve, send and receive time-out of 30
// seconds, a server that never takes the connection ends the send with a time-out before any
// of those could have run out.
TEST(HttpRequestLayerTest, TheConnectWaitIsTheConnectTimeOutAlone) {
  loopback::StuckServer server(/*neverAccept=*/true);
  Call call(server.Port(), u"/");
  ASSERT_TRUE(WinHttpSetTimeouts(call.request, 30000, 500, 30000, 30000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WinHttpSendRequest(call.request, nullptr, 0, nullptr, 0, 0, 0));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(WinHttpGetLastError(), ERROR_WINHTTP_TIMEOUT);
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

}  // namespace
