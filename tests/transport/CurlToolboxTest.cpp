// The libcurl toolbox the HTTP clients share: its proxy texts, its reading of a response head,
// its redirect rule and origins, and the frame's HTTP read on it against loopback servers.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/curl/Curl.h"
#include "platform/frame/HttpRead.h"
#include "platform/frame/HttpReadTesting.h"
#include "tests/transport/LoopbackServer.h"

namespace {

using Line = curl::ResponseHead::Line;
using Clock = std::chrono::steady_clock;

TEST(CurlToolboxTest, ReadsTheProxyFormsTheSystemAccepts) {
  struct Case {
    std::string text;
    bool secure;
    std::string url;  // empty: no proxy
    std::string user = "-";
    std::string password = "";
  } cases[] = {
      {"127.0.0.1:8080", false, "http://127.0.0.1:8080"},
      {"127.0.0.1:8080/", false, "http://127.0.0.1:8080"},
      {"HTTP://proxy.example", true, "http://proxy.example:80"},
      {"u:p@127.0.0.1:8080", false, "http://127.0.0.1:8080", "u", "p"},
      {"http://u:p:q@[::1]:3128/", false, "http://[::1]:3128", "u", "p:q"},
      {"http=a:1;https=b:2", true, "http://b:2"},
      {"http=a:1 c:3", true, "http://c:3"},
      {"c:3;https=b:2", true, "http://b:2"},
      {"http=a:1", true, ""},  // none for the scheme
      {"https://127.0.0.1:8080", false, ""},
      {"socks=127.0.0.1:1080", false, ""},
      {"127.0.0.1:8080/path", false, ""},
      {"127.0.0.1:0", false, ""},
      {"127.0.0.1:", false, ""},
      {"@127.0.0.1:1", false, ""},
      {"b!d:1", false, ""},
      {"http=a:1;ftp=b:2", false, ""},  // an entry it cannot read spoils the text
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<curl::Proxy> proxy = curl::ParseProxy(c.text, c.secure);
    ASSERT_EQ(proxy.has_value(), !c.url.empty());
    if (!proxy) continue;
    EXPECT_EQ(proxy->url, c.url);
    EXPECT_EQ(proxy->user.value_or("-"), c.user);
    EXPECT_EQ(proxy->password, c.password);
  }
}

TEST(CurlToolboxTest, TheHeadReaderTellsInterimFinalAndTrailers) {
  curl::ResponseHead head(64);
  const std::pair<const char*, Line> lines[] = {
      {"HTTP/1.1 100 Continue\r\n", Line::Part},
      {"\r\n", Line::Interim},
      {"HTTP/1.1 302 Found\r\n", Line::Part},
      {"location:  /next \r\n", Line::Part},
      {"\r\n", Line::Final},
      {"X-Trailer: t\r\n", Line::Trailer},
      {"\r\n", Line::Trailer},
  };
  for (const auto& [line, expected] : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(head.Feed(line), expected);
  }
  EXPECT_EQ(head.Status(), 302);
  EXPECT_EQ(head.Value("Location"), "/next");
  EXPECT_EQ(head.Text(), "HTTP/1.1 302 Found\r\nlocation:  /next \r\n\r\n");
  // A new status line (the next hop on the same handle) starts over; the limit holds.
  EXPECT_EQ(head.Feed("HTTP/1.1 200 OK\r\n"), Line::Part);
  EXPECT_FALSE(head.Complete());
  EXPECT_EQ(head.Feed("X-Long: " + std::string(60, 'a') + "\r\n"), Line::TooLong);
}

TEST(CurlToolboxTest, RedirectsAndOrigins) {
  EXPECT_TRUE(curl::RedirectAllowed("http://a/", "https://b/"));
  EXPECT_TRUE(curl::RedirectAllowed("https://a/", "HTTPS://b/"));
  EXPECT_FALSE(curl::RedirectAllowed("https://a/", "http://a/"));
  EXPECT_FALSE(curl::RedirectAllowed("http://a/", "ftp://a/"));
  EXPECT_FALSE(curl::RedirectAllowed("http://a/", "/relative"));
  EXPECT_TRUE(curl::SameOrigin("http://Host/a", "http://host:80/b"));
  EXPECT_FALSE(curl::SameOrigin("http://host/", "https://host/"));
  EXPECT_FALSE(curl::SameOrigin("http://host:81/", "http://host/"));
  EXPECT_FALSE(curl::SameOrigin("not an address", "not an address"));
  EXPECT_EQ(curl::ResolveLocation("http://h/a/b?q#f", "../c#g"), "http://h/c");
  EXPECT_EQ(curl::ResolveLocation("http://h/", ""), "");
  EXPECT_EQ(curl::Classify(CURLE_PARTIAL_FILE), curl::Outcome::CutShort);
  EXPECT_EQ(curl::Classify(CURLE_OPERATION_TIMEDOUT), curl::Outcome::TimedOut);
}

class HttpReadBoundTest : public ::testing::Test {
 protected:
  void TearDown() override { frame::testing::SetHttpReadTimeLimit(std::chrono::seconds(60)); }
};

// A list that drips keeps the read no longer than its time limit; what arrived is kept.
TEST_F(HttpReadBoundTest, ADrippingListEndsWithinTheTimeLimit) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n";
  loopback::RawServer server(
      [&](const std::string&) { return loopback::Dripping(head, std::string(1000, 'l'), 100); });
  frame::testing::SetHttpReadTimeLimit(std::chrono::milliseconds(1500));
  Clock::time_point start = Clock::now();
  frame::Bytes list = frame::HttpRead(server.Url("/up.txt"));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, 1.4);
  EXPECT_LT(seconds, 4);
  EXPECT_GT(list.size(), 0u);
  EXPECT_LT(list.size(), 1000u);
}

// The time limit holds across hops: a redirect whose body drips takes from the same budget.
TEST_F(HttpReadBoundTest, ADrippingRedirectTakesFromTheSameTime) {
  const std::string head =
      "HTTP/1.0 302 Found\r\nLocation: /up.txt\r\nContent-Length: 1000\r\n\r\n";
  loopback::RawServer server([&](const std::string& request) {
    if (request.starts_with("GET /up.txt ")) {
      return loopback::RawReply{loopback::Answer("200 OK", {}, "the list")};
    }
    return loopback::Dripping(head, std::string(1000, 'r'), 100);
  });
  frame::testing::SetHttpReadTimeLimit(std::chrono::milliseconds(1500));
  Clock::time_point start = Clock::now();
  frame::Bytes list = frame::HttpRead(server.Url("/moved"));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, 4);
  EXPECT_TRUE(list.empty());  // a redirect's body is never taken for the list
  // A redirect that ends in time is followed.
  frame::testing::SetHttpReadTimeLimit(std::chrono::seconds(60));
  loopback::RawServer quick([](const std::string& request) {
    if (request.starts_with("GET /up.txt ")) {
      return loopback::RawReply{loopback::Answer("200 OK", {}, "the list")};
    }
    return loopback::RawReply{loopback::Answer("302 Found", {"Location: /up.txt"}, "moved")};
  });
  frame::Bytes followed = frame::HttpRead(quick.Url("/moved"));
  EXPECT_EQ(std::string(followed.begin(), followed.end()), "the list");
}

}  // namespace
