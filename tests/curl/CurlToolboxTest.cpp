// The libcurl toolbox the HTTP clients share: its proxy texts, its reading of a response head,
// its redirect rule and origins, and the frame's HTTP read on it against loopback servers.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curl/Curl.h"
#include "platform/frame/HttpRead.h"
#include "platform/frame/HttpReadTesting.h"
#include "tests/support/RawServer.h"

namespace {

using Line = curl::ResponseHead::Line;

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
      {"[2:]:3128", false, ""},  // brackets around no IPv6 address
      {"[1.2.3.4]:3128", false, ""},
      {std::string("[::\0]:3128", 10), false, ""},
      {"[::ffff:1.2.3.4]:3128", false, "http://[::ffff:1.2.3.4]:3128"},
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

// A status is the three digits after the status line's first blank, followed by a blank or
// the line's end; anything else is no status, rather than a piece of one.
TEST(CurlToolboxTest, TheHeadReaderReadsOnlyAWholeStatus) {
  const std::pair<const char*, long> lines[] = {
      {"HTTP/1.1 404 Not Found\r\n", 404}, {"HTTP/2 204\r\n", 204},
      {"HTTP/1.1 302ength: 5\r\n", 0},     {"HTTP/1.1 2000 OK\r\n", 0},
      {"HTTP/1.1 -20 X\r\n", 0},           {"HTTP/1.1 20\r\n", 0},
      {"HTTP/1.1 +20 X\r\n", 0},           {"HTTP/1.1\r\n", 0},
      {"HTTP/1.1 099 X\r\n", 0},           {"HTTP/1.1 999 X\r\n", 999},
  };
  for (const auto& [line, status] : lines) {
    SCOPED_TRACE(line);
    curl::ResponseHead head;
    head.Feed(line);
    EXPECT_EQ(head.Status(), status);
  }
}

// A field is a name at the start of its line, the colon right after it. A line that starts
// with a blank continues the field before it (an old folded value), as libcurl, which frames
// the body, reads it too: it never passes for a field of its own.
TEST(CurlToolboxTest, TheHeadReaderReadsFieldsAsTheyStand) {
  curl::ResponseHead head;
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "X-Note: a\r\n", " Location: /evil\r\n",
                           "\tContent-Length: 5\r\n", "Location : /spaced\r\n",
                           "Content-Length: 7\r\n", "ETag:\r\n", "  \"v\"  \r\n", "\r\n"}) {
    head.Feed(line);
  }
  EXPECT_EQ(head.Value("Location"), "");
  EXPECT_EQ(head.Values("Content-Length"), std::vector<std::string>{"7"});
  EXPECT_EQ(head.Value("X-Note"), "a Location: /evil Content-Length: 5");
  EXPECT_EQ(head.Value("ETag"), "\"v\"");
}

TEST(CurlToolboxTest, RedirectsAndOrigins) {
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } hops[] = {
      {"http://a/x", "http://b/y", true},   {"http://a/x", "https://b/y", true},
      {"https://a/x", "https://b/y", true}, {"https://a/", "HTTPS://b/", true},
      {"https://a/x", "http://a/y", false}, {"HTTPS://a/x", "Http://a/y", false},
      {"http://a/x", "ftp://a/y", false},   {"http://a/x", "file:///etc/passwd", false},
      {"http://a/", "/relative", false},    {"https://a/x", "", false},
  };
  for (const auto& hop : hops) {
    EXPECT_EQ(curl::RedirectAllowed(hop.from, hop.to), hop.allowed) << hop.from << " -> " << hop.to;
  }
  EXPECT_TRUE(curl::SameOrigin("http://Host/a", "http://host:80/b"));
  EXPECT_FALSE(curl::SameOrigin("http://host/", "https://host/"));
  EXPECT_FALSE(curl::SameOrigin("http://host:81/", "http://host/"));
  EXPECT_FALSE(curl::SameOrigin("not an address", "not an address"));
  EXPECT_EQ(curl::ResolveLocation("http://h/a/b?q#f", "../c#g"), "http://h/c");
  EXPECT_EQ(curl::ResolveLocation("http://h/", ""), "");
  EXPECT_EQ(curl::Classify(CURLE_PARTIAL_FILE), curl::Outcome::CutShort);
  EXPECT_EQ(curl::Classify(CURLE_OPERATION_TIMEDOUT), curl::Outcome::TimedOut);
}

// Where a final head leads: the redirect statuses only, a Location read against the address
// asked for, and a hop the rule refuses told apart from one that names no address.
TEST(CurlToolboxTest, WhereAHeadLeads) {
  using Kind = curl::Redirect::Kind;
  const struct {
    const char* from;
    const char* head;
    Kind kind;
    const char* url;
  } cases[] = {
      {"http://h/a/b", "HTTP/1.1 302 Found\r\nLocation: ../c#f\r\n", Kind::Follow, "http://h/c"},
      {"http://h/", "HTTP/1.1 308 P\r\nlocation: https://o:8443/x\r\n", Kind::Follow,
       "https://o:8443/x"},
      {"http://h/", "HTTP/1.1 200 OK\r\nLocation: /x\r\n", Kind::None, ""},
      {"http://h/", "HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n", Kind::None, ""},
      {"http://h/", "HTTP/1.1 301 Moved\r\n", Kind::NoLocation, ""},
      {"http://h/", "HTTP/1.1 303 See Other\r\nLocation: \r\n", Kind::NoLocation, ""},
      {"http://h/", "HTTP/1.1 302 Found\r\nLocation: http://[bad/\r\n", Kind::NoLocation, ""},
      {"https://h/", "HTTP/1.1 307 T\r\nLocation: http://h/\r\n", Kind::Refused, ""},
      {"http://h/", "HTTP/1.1 302 Found\r\nLocation: ftp://h/f\r\n", Kind::Refused, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    curl::ResponseHead head;
    std::string_view text(c.head);
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
      head.Feed(text.substr(0, end + 1));
      text.remove_prefix(end + 1);
    }
    EXPECT_EQ(curl::RedirectOf(c.from, head).kind, Kind::None) << "a head not yet complete";
    ASSERT_EQ(head.Feed("\r\n"), Line::Final);
    curl::Redirect next = curl::RedirectOf(c.from, head);
    EXPECT_EQ(next.kind, c.kind);
    EXPECT_EQ(next.url, c.url);
  }
}

TEST(CurlToolboxTest, EveryLineOfANameIsRead) {
  curl::ResponseHead head;
  for (const char* line : {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "X: y\r\n",
                           "content-length:  5, 6 \r\n", "\r\n"}) {
    head.Feed(line);
  }
  EXPECT_EQ(head.Values("CONTENT-LENGTH"), (std::vector<std::string>{"5", "5, 6"}));
  EXPECT_EQ(head.Value("Content-Length"), "5");
  EXPECT_TRUE(head.Values("Transfer-Encoding").empty());
}

class HttpReadBoundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    frame::testing::SetHttpReadTimeLimit(std::chrono::minutes(10));
    frame::testing::SetHttpReadSlowWindow(std::chrono::seconds(30));
  }
};

// The read is bounded by progress: a list that keeps arriving is read whole, however long it
// takes; one that comes slower than about a KiB a second is given up, keeping what arrived.
TEST_F(HttpReadBoundTest, AListIsReadWhileItKeepsArriving) {
  frame::testing::SetHttpReadSlowWindow(std::chrono::seconds(1));
  struct Case {
    const char* name;
    std::size_t size;
    int milliseconds;
    std::size_t bytes;
    bool whole;
  };
  const Case cases[] = {
      // Longer than the slow window, at about 5 KiB a second.
      {"steady", 16 * 1024, 100, 512, true},
      // 20 bytes a second.
      {"dripping", 200, 50, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.size) + "\r\n\r\n";
    loopback::RawServer server([&](const std::string&) {
      return loopback::Dripping(head, std::string(c.size, 'l'), c.milliseconds, c.bytes);
    });
    const text::Bytes list = frame::HttpRead(server.Url("/up.txt"));
    if (c.whole) {
      EXPECT_EQ(list.size(), c.size);
    } else {
      EXPECT_GT(list.size(), 0u);
      EXPECT_LT(list.size(), c.size);
    }
  }
}

// However fast a list keeps coming, the read ends at its time limit with what arrived.
TEST_F(HttpReadBoundTest, ASteadyListEndsAtTheTimeLimit) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
  loopback::RawServer server([&](const std::string&) {
    return loopback::Dripping(head, std::string(100000, 'l'), 100, 2048);
  });
  frame::testing::SetHttpReadTimeLimit(std::chrono::milliseconds(1500));
  const text::Bytes list = frame::HttpRead(server.Url("/up.txt"));
  EXPECT_GT(list.size(), 0u);
  EXPECT_LT(list.size(), 100000u);
}

// The time limit holds across hops: a redirect whose body drips takes from the same budget.
// The body would take 100 seconds, well inside the slow window: the limit alone ends the read
// while the server is still sending it.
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
  frame::testing::SetHttpReadSlowWindow(std::chrono::minutes(10));
  text::Bytes list = frame::HttpRead(server.Url("/moved"));
  EXPECT_LT(server.BytesSent(), head.size() + 1000);
  EXPECT_TRUE(list.empty());  // a redirect's body is never taken for the list
  // A redirect that ends in time is followed.
  frame::testing::SetHttpReadTimeLimit(std::chrono::minutes(10));
  loopback::RawServer quick([](const std::string& request) {
    if (request.starts_with("GET /up.txt ")) {
      return loopback::RawReply{loopback::Answer("200 OK", {}, "the list")};
    }
    return loopback::RawReply{loopback::Answer("302 Found", {"Location: /up.txt"}, "moved")};
  });
  text::Bytes followed = frame::HttpRead(quick.Url("/moved"));
  EXPECT_EQ(std::string(followed.begin(), followed.end()), "the list");
}

}  // namespace
