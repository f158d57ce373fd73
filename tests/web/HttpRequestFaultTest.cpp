// The request routine against servers and proxies that misbehave the way real ones do: proxy
// texts, hops through a proxy, bodies cut short or too large, slow heads, stalled sends and
// answers that drip. Each case ends the call with the failure text its path gives, in the
// time the call's waits allow.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/win32/WinHttp.h"
#include "platform/win32/WinHttpTesting.h"
#include "tests/support/RawServer.h"
#include "tests/web/HttpRequestCall.h"
#include "tests/web/TestApplication.h"
#include "web/HttpRequest.h"

namespace {

using loopback::Answer;
using loopback::RawReply;
using loopback::RawServer;
using loopback::StuckServer;
using webtest::Call;

class HttpRequestFaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { webtest::EnsureApplication(); }
  void TearDown() override { winhttp::testing::SetTotalTimeLimit(std::chrono::seconds(60)); }
};

// A proxy that was asked for is used, in every form the system accepts, or the call fails
// before anything goes out; it is never quietly left out.
TEST_F(HttpRequestFaultTest, AProxyTextIsUsedOrTheSendFails) {
  RawServer origin([](const std::string&) { return RawReply{Answer("200 OK", {}, "direct")}; });
  RawServer proxy([](const std::string&) { return RawReply{Answer("200 OK", {}, "via proxy")}; });
  const std::string at = "127.0.0.1:" + std::to_string(proxy.Port());
  struct Case {
    std::string proxy;
    bool used;
    std::string authorization;  // what the proxy is shown, if anything
  } cases[] = {
      {at, true, ""},
      {at + "/", true, ""},
      {"http://" + at, true, ""},
      {"u:p@" + at, true, "Basic dTpw"},
      {"http://u@" + at + "/", true, "Basic dTo="},
      {"https://" + at, false, ""},
      {"socks5://" + at, false, ""},
      {at + "/path", false, ""},
      {"127.0.0.1:99999", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    std::size_t before = proxy.Requests().size();
    Call call;
    call.url = origin.Url("/list");
    call.proxy = c.proxy;
    call.Run();
    EXPECT_TRUE(origin.Requests().empty());
    if (!c.used) {
      EXPECT_EQ(call.status, "711 发送请求失败!");
      EXPECT_EQ(proxy.Requests().size(), before);
      continue;
    }
    EXPECT_EQ(call.status, "200 OK");
    EXPECT_EQ(call.result, "via proxy");
    ASSERT_EQ(proxy.Requests().size(), before + 1);
    std::string sent = loopback::Head(proxy.LastRequest());
    EXPECT_TRUE(sent.starts_with("GET " + origin.Url("/list") + " HTTP/1.1\r\n")) << sent;
    std::size_t field = sent.find("\r\nProxy-Authorization: ");
    EXPECT_EQ(field == std::string::npos
                  ? ""
                  : sent.substr(field + 23, sent.find('\r', field + 2) - field - 23),
              c.authorization);
  }
}

// A plain address that the proxy's answer redirects to https stays with the proxy: the
// secure hop asks it for a tunnel.
TEST_F(HttpRequestFaultTest, EveryHopGoesThroughTheProxy) {
  RawServer proxy([](const std::string& request) {
    if (request.starts_with("CONNECT ")) {
      return RawReply{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
    }
    return RawReply{Answer("302 Found", {"Location: https://updates.invalid/end"})};
  });
  Call call;
  call.url = "http://updates.invalid/start";
  call.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  call.Run();
  ASSERT_EQ(proxy.Requests().size(), 2u);
  EXPECT_TRUE(proxy.Requests()[0].starts_with("GET http://updates.invalid")) << proxy.Requests()[0];
  EXPECT_TRUE(proxy.Requests()[1].starts_with("CONNECT updates.invalid:443 HTTP/1.1\r\n"))
      << proxy.Requests()[1];
  EXPECT_EQ(call.status, "712 服务器未响应!");
}

// A body beyond the layer's limit is not handed on as if it were the whole answer.
TEST_F(HttpRequestFaultTest, ABodyOverTheLimitFailsTheRead) {
  RawServer server([](const std::string&) {
    return RawReply{Answer("200 OK", {}, std::string(kWinHttpBodyLimit + 1, 'x'))};
  });
  Call call;
  call.url = server.Url("/huge");
  call.Run();
  EXPECT_EQ(call.status, "713 读取数据失败!");
  EXPECT_LE(call.body.size(), kWinHttpBodyLimit);
  EXPECT_TRUE(call.responseHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
}

// An interim answer and the trailers of a chunked body are neither the answer's status nor
// its headers.
TEST_F(HttpRequestFaultTest, InterimAnswersAndTrailersLeaveTheHeadAlone) {
  RawServer server([](const std::string&) {
    return RawReply{
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        "2\r\nok\r\n0\r\nX-Trailer: t\r\n\r\n"};
  });
  Call call;
  call.url = server.Url("/chunked");
  call.Run();
  EXPECT_EQ(call.status, "200 OK");
  EXPECT_EQ(call.result, "ok");
  EXPECT_EQ(call.responseHeaders,
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
}

// A server that never takes the connection fails the send once the call's time-out has passed,
// not the routine's default of 30 seconds.
TEST_F(HttpRequestFaultTest, TheConnectWaitIsTheCallsTimeOut) {
  StuckServer server(/*neverAccept=*/true);
  Call call;
  call.url = server.Url("/");
  call.timeout = 1;
  call.Run();
  EXPECT_EQ(call.status, "711 发送请求失败!");
  EXPECT_GE(call.seconds, 1);
  EXPECT_LT(call.seconds, 30);
}

// A head that arrives slowly but steadily is progress: the receive time-out counts from its
// latest byte, not from its latest whole line.
TEST_F(HttpRequestFaultTest, ASlowButSteadyHeadIsRead) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
  RawServer server([&](const std::string&) {
    return loopback::Dripping(head, "X-Slow: aaaaaaaaaaaaaaaaaa\r\n\r\nok", 80);
  });
  Call call;
  call.url = server.Url("/slow");
  call.timeout = 1;
  call.Run();
  EXPECT_EQ(call.status, "200 OK");
  EXPECT_EQ(call.result, "ok");
}

// A request body the server does not take stalls the send, and that is the send's failure:
// its time-out ends the call, not the call's whole time (a minute).
TEST_F(HttpRequestFaultTest, AStalledSendIsTheSendFailure) {
  StuckServer server(/*neverAccept=*/false);
  Call call;
  call.url = server.Url("/upload");
  call.timeout = 1;
  call.method = 1;  // POST
  call.sendBytes.assign(32 * 1024 * 1024, 'u');
  call.Run();
  EXPECT_EQ(call.status, "711 发送请求失败!");
  EXPECT_GE(call.seconds, 1);
  EXPECT_LT(call.seconds, 60);
}

// However slowly an answer drips, the call ends at the layer's total time: the program's one
// call, a redirect whose body comes a byte at a time (in 100 seconds), gives its Location and
// the read failure while the server is still sending.
TEST_F(HttpRequestFaultTest, ADrippingAnswerEndsWithinTheTotalTime) {
  const std::string head =
      "HTTP/1.1 302 Found\r\nLocation: http://patches.invalid/a.zip\r\nContent-Length: "
      "1000\r\n\r\n";
  RawServer server(
      [&](const std::string&) { return loopback::Dripping(head, std::string(1000, 'z'), 100); });
  winhttp::testing::SetTotalTimeLimit(std::chrono::milliseconds(1500));
  Call call;
  call.url = server.Url("/category");
  call.forbidRedirects = true;
  call.Run();
  EXPECT_EQ(call.status, "713 读取数据失败!");
  EXPECT_EQ(call.location, "http://patches.invalid/a.zip");
  EXPECT_LT(server.BytesSent(), head.size() + 1000);
  EXPECT_GE(call.seconds, 1.5);
}

}  // namespace
