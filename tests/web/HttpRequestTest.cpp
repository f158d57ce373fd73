// The HTTP request routine against a loopback server: the bytes it sends, what it makes of
// the answers, and its failure texts.

#include <gtest/gtest.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/RawServer.h"
#include "tests/web/HttpRequestCall.h"
#include "tests/web/TestApplication.h"
#include "web/HttpRequest.h"

namespace {

using loopback::Answer;
using loopback::Body;
using loopback::Head;
using loopback::RawReply;
using loopback::RawServer;

// These are the four lines the routine adds when defaults are on. The exact-head comparisons place
// them after Host and before Cache-Control, so their order is part of what is checked.
const char* const kDefaultLines =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n";

// Counts how often pending messages are processed: every round delivers the one event that
// waits and the counter posts the next. `onRound` runs in each round.
class MessageRounds : public QObject {
 public:
  // Posting once at construction starts the chain. Each delivered User event posts the next, so
  // one such event is always pending, and Count rises by one for each round in which the queue is
  // processed.
  explicit MessageRounds(std::function<void()> onRound = {}) : onRound_(std::move(onRound)) {
    Post();
  }
  int Count() const { return count_; }
  void Reset() { count_ = 0; }

 protected:
  bool event(QEvent* e) override {
    // Event types other than User go to the base handler unchanged.
    if (e->type() != QEvent::User) return QObject::event(e);
    ++count_;
    if (onRound_) onRound_();
    Post();
    return true;
  }

 private:
  // postEvent takes ownership of the heap event, and Qt deletes it after delivery.
  void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
  std::function<void()> onRound_;
  int count_ = 0;
};

class HttpRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { webtest::EnsureApplication(); }

  // Every request answered with `reply`.
  void Serve(RawReply reply) {
    // The reply is copied into the handler, so every request gets the same bytes. Assigning
    // server_ destroys the previous server object.
    server_ = std::make_unique<RawServer>([reply](const std::string&) { return reply; });
  }
  void Serve(const std::string& answer) { Serve(RawReply{answer}); }
  std::string Url(const std::string& path) { return server_->Url(path); }
  // LastRequest is the whole last request, head and body; the tests split it with Head and Body.
  std::string Sent() { return server_->LastRequest(); }

  std::unique_ptr<RawServer> server_;
};

using webtest::Call;

// With every optional pointer null, the head is exactly the request line, Host with the port, the
// default lines and Cache-Control. No body follows, and the query string stays in the request
// target.
TEST_F(HttpRequestTest, OnlyTheAddressSendsTheDefaultsAndAsksForPathAndQuery) {
  Serve(Answer("200 OK", {}, "hello"));
  std::string status;
  std::string url = Url("/a/b?x=1&y=2");
  std::string result =
      web::HttpRequest(url, 0, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr,
                       nullptr, nullptr, nullptr, 0, nullptr, &status);
  EXPECT_EQ(result, "hello");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(Sent(),
            "GET /a/b?x=1&y=2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->Port()) +
                "\r\n" + kDefaultLines + "Cache-Control: no-cache\r\n\r\n");
}

// An address with no path but a query sends only "/"; the query is not sent.
TEST_F(HttpRequestTest, EmptyPathWithQueryAsksForTheRootAlone) {
  Serve(Answer("200 OK", {}));
  Call call;
  call.url = "http://127.0.0.1:" + std::to_string(server_->Port()) + "?q=1";
  call.Run();
  EXPECT_EQ(call.status, "200 OK");
  EXPECT_TRUE(Sent().starts_with("GET / HTTP/1.1\r\n")) << Sent();
}

// Indices 0 to 6 pick the verbs in the listed order, and 8 and -1 fall back to GET. Only POST (1)
// adds the form Content-Type, placed directly before Cache-Control.
TEST_F(HttpRequestTest, MethodIndexChoosesTheVerbAndPostAddsItsContentType) {
  Serve(Answer("200 OK", {}));
  struct Case {
    std::int32_t index;
    const char* verb;
  } cases[] = {{0, "GET"},    {1, "POST"},  {2, "HEAD"}, {3, "PUT"}, {4, "OPTIONS"},
               {5, "DELETE"}, {6, "TRACE"}, {8, "GET"},  {-1, "GET"}};
  for (const Case& c : cases) {
    Call call;
    call.url = Url("/m");
    call.method = c.index;
    call.Run();
    std::string head = Head(Sent());
    EXPECT_TRUE(head.starts_with(std::string(c.verb) + " /m HTTP/1.1\r\n")) << head;
    bool hasType = head.find(
                       "Content-Type: application/x-www-form-urlencoded\r\n"
                       "Cache-Control: no-cache\r\n") != std::string::npos;
    EXPECT_EQ(hasType, c.index == 1) << head;
    EXPECT_EQ(call.status, "200 OK") << c.verb;
  }
}

// sendText goes out as its raw bytes: 6 ASCII bytes plus 2 high bytes give Content-Length 8. A
// non-empty sendBytes wins over sendText, zero bytes included.
TEST_F(HttpRequestTest, SendsTheTextOrTheBytesAsTheBody) {
  Serve(Answer("200 OK", {}));
  Call text;
  text.url = Url("/post");
  text.method = 1;
  text.sendText = "a=1&b=\xD6\xD0";
  text.Run();
  EXPECT_EQ(Body(Sent()), "a=1&b=\xD6\xD0");
  EXPECT_NE(Head(Sent()).find("Content-Length: 8\r\n"), std::string::npos);

  Call bytes;
  bytes.url = Url("/put");
  bytes.method = 3;
  bytes.sendText = "ignored";
  bytes.sendBytes = {0, 1, 2, 0xFF};
  bytes.Run();
  EXPECT_EQ(Body(Sent()), std::string("\0\1\2\xFF", 4));
}

// Any extra line holding User-Agent, even inside another name, keeps the default agent out.
// Connection: keep-alive survives only as the last line of a normalised text without defaults.
// Cookies become a Cookie line unless they already start with "Cookie:" or the caller sent its
// own.
TEST_F(HttpRequestTest, HeaderTextFollowsTheMarkersNamesAndCookies) {
  Serve(Answer("200 OK", {}));
  const std::string ua =
      "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
  struct Case {
    const char* name;
    std::string extra;
    bool defaults;
    bool normalize;
    std::string cookies;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"a user-agent line is normalised and keeps the default out",
       "user-agent: x",
       true,
       true,
       "",
       {"\r\nUser-Agent: x\r\n"},
       {ua}},
      {"the marker is found inside another name",
       "X-User-Agent: y",
       true,
       true,
       "",
       {"\r\nX-User-Agent: y\r\n"},
       {ua}},
      {"no defaults: no agent at all",
       "X-A: 1",
       false,
       true,
       "",
       {"\r\nX-A: 1\r\n"},
       {"User-Agent", "Accept: text"}},
      {"keep-alive before the defaults goes",
       "Connection: keep-alive",
       true,
       true,
       "",
       {},
       {"Connection: keep-alive"}},
      {"keep-alive last of a normalised text stays",
       "Connection: keep-alive",
       false,
       true,
       "",
       {"\r\nConnection: keep-alive\r\n"},
       {}},
      {"keep-alive last of a raw text goes",
       "Connection: keep-alive",
       false,
       false,
       "",
       {},
       {"Connection: keep-alive"}},
      {"cookies become a Cookie line", "", true, true, "a=1", {"\r\nCookie: a=1\r\n"}, {}},
      {"a Cookie: text is its own line",
       "",
       true,
       true,
       "Cookie: a=1",
       {"\r\nCookie: a=1\r\n"},
       {"Cookie: Cookie"}},
      {"a Cookie line of the caller wins",
       "Cookie: z=9",
       true,
       true,
       "a=1",
       {"\r\nCookie: z=9\r\n"},
       {"a=1"}},
  };
  // Every case must still get a 200. The present and absent texts are searched in the head only,
  // so a body could not make a case pass.
  for (const Case& c : cases) {
    Call call;
    call.url = Url("/h");
    call.extraHeaders = c.extra;
    call.defaults = c.defaults;
    call.normalize = c.normalize;
    call.sendCookies = c.cookies;
    call.Run();
    std::string head = Head(Sent());
    EXPECT_EQ(call.status, "200 OK") << c.name;
    for (const std::string& text : c.present) {
      EXPECT_NE(head.find(text), std::string::npos) << c.name << "\n" << head;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(head.find(text), std::string::npos) << c.name << "\n" << head;
    }
  }
}

// Of several Location lines, the last one wins, and the name is matched regardless of case.
// responseHeaders is the raw head up to its blank line. The server sees a single request because
// nothing is followed.
TEST_F(HttpRequestTest, StatusHeadersAndTheLastLocationWithRedirectsForbidden) {
  Serve(Answer(
      "302 Found",
      {"Location: https://127.0.0.1/first", "X-Other: 1", "location: https://127.0.0.1/patch.zip"},
      "moved"));
  Call call;
  call.url = Url("/link");
  call.forbidRedirects = true;
  call.location = "entry";
  call.Run();
  EXPECT_EQ(call.status, "302 Found");
  EXPECT_EQ(call.location, "https://127.0.0.1/patch.zip");
  EXPECT_EQ(call.result, "moved");
  EXPECT_TRUE(call.responseHeaders.starts_with("HTTP/1.1 302 Found\r\n"));
  EXPECT_TRUE(call.responseHeaders.ends_with("Connection: close\r\n\r\n"));
  EXPECT_EQ(server_->Requests().size(), 1u);
}

// The name must be followed by colon and blank. "Location:/x" leaves the caller's location text as
// it was.
TEST_F(HttpRequestTest, LocationWithoutItsBlankIsNotTaken) {
  Serve(Answer("302 Found", {"Location:/x"}));
  Call call;
  call.url = Url("/link");
  call.forbidRedirects = true;
  call.location = "entry";
  call.Run();
  EXPECT_EQ(call.location, "entry");
}

// When the redirect is followed, the caller receives the final page, location stays empty because
// the last answer has none, and the server counts both requests.
TEST_F(HttpRequestTest, RedirectsAreFollowedUnlessForbidden) {
  server_ = std::make_unique<RawServer>([](const std::string& request) {
    if (request.starts_with("GET /start ")) {
      return RawReply{Answer("302 Found", {"Location: /end"})};
    }
    return RawReply{Answer("200 OK", {}, "arrived")};
  });
  Call call;
  call.url = Url("/start");
  call.Run();
  EXPECT_EQ(call.status, "200 OK");
  EXPECT_EQ(call.result, "arrived");
  EXPECT_EQ(call.location, "");
  EXPECT_EQ(server_->Requests().size(), 2u);
}

// /same redirects within the server and keeps Authorization and Cookie. /away redirects to another
// port, where both are gone but the default lines such as Accept-Language still go.
TEST_F(HttpRequestTest, ARedirectToAnotherServerCarriesNoCredentialsOrCookies) {
  RawServer other([](const std::string&) { return RawReply{Answer("200 OK", {}, "other")}; });
  std::string target = other.Url("/elsewhere");
  server_ = std::make_unique<RawServer>([target](const std::string& request) {
    if (request.starts_with("GET /same ")) return RawReply{Answer("302 Found", {"Location: /end"})};
    if (request.starts_with("GET /away "))
      return RawReply{Answer("302 Found", {"Location: " + target})};
    return RawReply{Answer("200 OK", {}, "here")};
  });
  for (const char* path : {"/same", "/away"}) {
    Call call;
    call.url = Url(path);
    call.user = "user";
    call.password = "pass";
    call.sendCookies = "a=1";
    call.Run();
    EXPECT_EQ(call.status, "200 OK") << path;
  }
  // Index 1 is the request that followed the /same redirect, because the first call made the first
  // two requests.
  std::string same = server_->Requests().at(1);
  EXPECT_NE(same.find("\r\nAuthorization: Basic"), std::string::npos) << same;
  EXPECT_NE(same.find("\r\nCookie: a=1\r\n"), std::string::npos) << same;
  std::string away = other.LastRequest();
  EXPECT_TRUE(away.starts_with("GET /elsewhere ")) << away;
  EXPECT_EQ(away.find("Authorization"), std::string::npos) << away;
  EXPECT_EQ(away.find("Cookie"), std::string::npos) << away;
  EXPECT_NE(away.find("\r\nAccept-Language: zh-cn\r\n"), std::string::npos) << away;
}

TEST_F(HttpRequestTest, ALargeBodyArrivesWhole) {
  std::string body(5 * 1024 * 1024 + 123, '\0');
  // The byte at i is 'a' + (i*7 mod 26), so bytes that are misplaced, lost or repeated break the
  // equality.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i * 7 % 26);
  Serve(Answer("200 OK", {}, body));
  Call call;
  call.url = Url("/large");
  call.Run();
  EXPECT_EQ(call.status, "200 OK");
  EXPECT_TRUE(call.result == body);
  EXPECT_EQ(call.body.size(), body.size());
}

// The body reaches the caller without a copy on the way; the result text is the one copy, so
// a call holds about twice a body at most. The heap is sampled where the call processes
// messages, after the body is read (an allocator of a sanitizer shows no figures here).
TEST_F(HttpRequestTest, ABodyReachesTheCallerWithOneCopyBesidesItsText) {
  // 48 MiB. The limit below allows 2.5 times that, 120 MiB above the starting heap, while a body
  // plus its text is about 96 MiB.
  const std::size_t size = 48 * 1024 * 1024;
  RawReply reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                 "\r\nConnection: close\r\n\r\n"};
  // The head announces size bytes, and filler is set to the same count.
  reply.filler = size;
  Serve(reply);
  // mallinfo2 adds bytes allocated from the heap arena (uordblks) to bytes held in mmapped blocks
  // (hblkhd), so large buffers are counted too.
  auto heapInUse = [] {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = heapInUse();
  std::size_t peak = before;
  // The lambda runs in each message round during the call, so peak records the heap only at those
  // moments.
  MessageRounds rounds([&] { peak = std::max(peak, heapInUse()); });
  Call call;
  call.url = Url("/large");
  call.Run();
  EXPECT_EQ(call.status, "200 OK");
  EXPECT_EQ(call.body.size(), size);
  EXPECT_EQ(call.result.size(), size);
  // The check fails if a third full copy of the body was held at any sampled moment.
  EXPECT_LT(peak - before, size * 5 / 2) << "peak " << (peak - before) / (1024 * 1024) << " MiB";
}

// Set-Cookie is matched regardless of case. Each cookie's part before ';' is joined with "; " and
// appended directly to the previous receivedCookies, giving "old=0a=1; b=2". An empty sendCookies
// stays empty.
TEST_F(HttpRequestTest, CollectsSetCookieLinesAndMergesThem) {
  Serve(Answer("200 OK", {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2", "set-cookie: c=3"}));
  Call plain;
  plain.url = Url("/c");
  plain.receivedCookies = "old=0";
  plain.Run();
  EXPECT_EQ(plain.receivedCookies, "old=0a=1; b=2");
  EXPECT_EQ(plain.sendCookies, "");

  // When sendCookies was set, cookies of the same name are replaced and the merged text goes to
  // both outputs. The request itself still carried the old value.
  Serve(Answer("200 OK", {"Set-Cookie: a=5; path=/", "Set-Cookie: b=6"}));
  Call merged;
  merged.url = Url("/c");
  merged.sendCookies = "a=1";
  merged.Run();
  EXPECT_EQ(merged.receivedCookies, "a=5; b=6");
  EXPECT_EQ(merged.sendCookies, "a=5; b=6");
  EXPECT_NE(Sent().find("\r\nCookie: a=1\r\n"), std::string::npos);
}

// Only a declaration within the first 1024 bytes counts. utf-8 is converted to the code page, gbk
// and gb2312 pass through as they are, and body always keeps the raw bytes.
TEST_F(HttpRequestTest, ConvertsThePageFromItsDeclaredCharacterSet) {
  const std::string utf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
  const std::string gbkChinese = "中文";                       // code page 936
  const std::string head = "<html><head><meta charset=";
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"utf-8 is converted", head + "utf-8></head>" + utf8Chinese,
       head + "utf-8></head>" + gbkChinese},
      {"gbk stays", head + "gbk>" + gbkChinese + "\x80", head + "gbk>" + gbkChinese + "\x80"},
      {"gb2312 stays", head + "gb2312>" + gbkChinese, head + "gb2312>" + gbkChinese},
      {"a declaration after byte 1024 is not seen",
       std::string(1030, ' ') + "<meta charset=utf-8>" + utf8Chinese,
       std::string(1030, ' ') + "<meta charset=utf-8>" + utf8Chinese},
      {"a zero byte ends an unconverted result", std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    Serve(Answer("200 OK", {"Content-Type: text/html"}, c.body));
    Call call;
    call.url = Url("/page");
    call.Run();
    EXPECT_EQ(call.result, c.expected) << c.name;
    EXPECT_EQ(std::string(call.body.begin(), call.body.end()), c.body) << c.name;
  }
}

// Lower-case gbk passes through byte for byte, but GBK in capitals takes the conversion path,
// which changes the final byte, so result differs from body.
TEST_F(HttpRequestTest, CapitalGbkGoesThroughTheStream) {
  // A byte that is no character of the code page shows which way the body went.
  std::string body = "<meta charset=GBK>\xFF";
  Serve(Answer("200 OK", {}, body));
  Call call;
  call.url = Url("/page");
  call.Run();
  EXPECT_TRUE(call.result.starts_with("<meta charset=GBK>"));
  EXPECT_NE(call.result, body);
}

// A 404 is returned like a 200: its status line and body come back with no failure text.
TEST_F(HttpRequestTest, ErrorStatusesAreAnswersLikeAnyOther) {
  Serve(Answer("404 Not Found", {"X-Why: gone"}, "missing"));
  Call call;
  call.url = Url("/none");
  call.Run();
  EXPECT_EQ(call.status, "404 Not Found");
  EXPECT_EQ(call.result, "missing");
}

// Basic authorization is sent only when both user and password are set; a user alone sends none.
TEST_F(HttpRequestTest, CredentialsGoAsBasicAuthorization) {
  Serve(Answer("200 OK", {}));
  Call call;
  call.url = Url("/auth");
  call.user = "user";
  call.password = "pass";
  call.Run();
  EXPECT_NE(Sent().find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);

  Call half;
  half.url = Url("/auth");
  half.user = "user";
  half.Run();
  EXPECT_EQ(Sent().find("Authorization"), std::string::npos);
}

// Plain http through the proxy sends the absolute address as the target, with or without :80, plus
// Proxy-Authorization. https asks for a CONNECT tunnel to port 443 instead, and the proxy's 403
// gives the send failure.
TEST_F(HttpRequestTest, AProxyServesPlainAddressesThroughHttpEquals) {
  // The loopback server is the proxy; the address it is asked for is never connected to.
  Serve(Answer("200 OK", {}, "via proxy"));
  Call plain;
  plain.url = "http://updates.invalid/list.txt";
  plain.proxy = "127.0.0.1:" + std::to_string(server_->Port());
  plain.proxyUser = "pu";
  plain.proxyPassword = "pp";
  plain.Run();
  EXPECT_EQ(plain.result, "via proxy");
  EXPECT_TRUE(Sent().starts_with("GET http://updates.invalid:80/list.txt HTTP/1.1\r\n") ||
              Sent().starts_with("GET http://updates.invalid/list.txt HTTP/1.1\r\n"))
      << Sent();
  EXPECT_NE(Sent().find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);

  Serve(Answer("403 Forbidden", {}));
  Call secure;
  secure.url = "https://updates.invalid/list.txt";
  secure.proxy = "127.0.0.1:" + std::to_string(server_->Port());
  secure.Run();
  EXPECT_TRUE(Sent().starts_with("CONNECT updates.invalid:443 HTTP/1.1\r\n")) << Sent();
  EXPECT_EQ(secure.status, "711 发送请求失败!");
}

// Each failure returns an empty result and leaves every output the caller set untouched. Address
// errors give 701 before any connection, and the one-second time-out turns the silent server into
// 712.
TEST_F(HttpRequestTest, FailureTextsAndWhatTheyLeave) {
  // A port that was free a moment ago refuses the connection.
  int closedPort = 0;
  {
    RawServer gone([](const std::string&) { return RawReply{}; });
    closedPort = gone.Port();
  }
  // This fixture server is used only by the silent-server case below.
  Serve(RawReply{"", std::string::npos, true});
  struct Case {
    const char* name;
    std::string url;
    std::int32_t timeout;
    const char* status;
  } cases[] = {
      {"empty address", "", 0, "701 解析URL地址失败!"},
      {"unknown scheme", "ftp://127.0.0.1/x", 0, "701 解析URL地址失败!"},
      {"no host", "http:///x", 0, "701 解析URL地址失败!"},
      {"bad port", "http://127.0.0.1:99999/x", 0, "701 解析URL地址失败!"},
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", 0, "711 发送请求失败!"},
      {"silent server", Url("/slow"), 1, "712 服务器未响应!"},
  };
  for (const Case& c : cases) {
    Call call;
    call.url = c.url;
    call.timeout = c.timeout;
    call.responseHeaders = "h";
    call.location = "l";
    call.receivedCookies = "r";
    call.sendCookies = "s=1";
    call.body = {7};
    call.Run();
    EXPECT_EQ(call.status, c.status) << c.name;
    EXPECT_EQ(call.result, "") << c.name;
    EXPECT_EQ(call.responseHeaders, "h") << c.name;
    EXPECT_EQ(call.location, "l") << c.name;
    EXPECT_EQ(call.receivedCookies, "r") << c.name;
    EXPECT_EQ(call.sendCookies, "s=1") << c.name;
    EXPECT_EQ(call.body, text::Bytes{7}) << c.name;
  }
}

// With normalize off, a text with no colon goes to the layer as it is. The call ends at the header
// failure after 6 rounds, before anything is sent. With defaults off and no extra text, the head
// holds only the request line and Host.
TEST_F(HttpRequestTest, HeaderTextThatIsNoHeadersFailsAndAnEmptyOneIsLeftOut) {
  Serve(Answer("200 OK", {}));
  MessageRounds rounds;
  Call garbage;
  garbage.url = Url("/h");
  garbage.extraHeaders = "not a header";
  garbage.normalize = false;
  garbage.Run();
  EXPECT_EQ(garbage.status, "710 设置协议头失败!");
  EXPECT_EQ(rounds.Count(), 6);
  EXPECT_TRUE(server_->Requests().empty());

  Call none;
  none.url = Url("/h");
  none.defaults = false;
  none.Run();
  EXPECT_EQ(none.status, "200 OK");
  EXPECT_EQ(Sent(),
            "GET /h HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->Port()) + "\r\n\r\n");
}

// A body that ends before its announced length fails the call with the read failure; the
// part read, the headers and the Location still come back.
TEST_F(HttpRequestTest, ADroppedBodyFailsTheReadAndGivesThePartRead) {
  // Content-Length 100 but only 40 body bytes, then the connection is cut.
  std::string answer =
      "HTTP/1.1 200 OK\r\nLocation: /next\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x');
  Serve(RawReply{answer, answer.size()});
  Call call;
  call.url = Url("/cut");
  call.Run();
  // The read failure still hands back the 40 bytes read, the head and the Location, unlike the
  // failures that come before any answer.
  EXPECT_EQ(call.status, "713 读取数据失败!");
  EXPECT_EQ(call.result, std::string(40, 'x'));
  EXPECT_EQ(call.body.size(), 40u);
  EXPECT_EQ(call.location, "/next");
  EXPECT_TRUE(call.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));

  // Dropped inside the headers: nothing to read.
  Serve(RawReply{answer, 20});
  Call headless;
  headless.url = Url("/cut");
  headless.Run();
  EXPECT_EQ(headless.status, "712 服务器未响应!");
  EXPECT_EQ(headless.result, "");
}

// A full answer takes 15 rounds: 10 at the end and 5 for the listed pieces. An empty address gives
// up after 1 round, and a refused connection to port 1 after 7.
TEST_F(HttpRequestTest, ProcessesMessagesOncePerHeaderLineAndTenTimesAtTheEnd) {
  MessageRounds rounds;
  // The status line, X-A, Content-Length, Connection and the empty last piece.
  Serve(Answer("200 OK", {"X-A: 1"}, "<p>no declaration</p>"));
  Call full;
  full.url = Url("/count");
  rounds.Reset();
  full.Run();
  EXPECT_EQ(rounds.Count(), 10 + 5);

  struct Case {
    std::string url;
    int rounds;
  } cases[] = {{"", 1}, {"http://127.0.0.1:1/x", 7}};
  for (const Case& c : cases) {
    Call call;
    call.url = c.url;
    rounds.Reset();
    call.Run();
    EXPECT_EQ(rounds.Count(), c.rounds) << c.url;
  }
}

}  // namespace
