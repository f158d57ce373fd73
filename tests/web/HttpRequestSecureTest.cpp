// The HTTP request routine over TLS: a test authority made by openssl is trusted through
// SSL_CERT_FILE, and every certificate error stops the request.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/win32/WinHttp.h"
#include "tests/support/RawServer.h"
#include "tests/support/TestCertificates.h"
#include "web/HttpRequest.h"

namespace {

using loopback::Answer;
using loopback::RawReply;
using loopback::RawServer;

// The fixture points SSL_CERT_FILE at the test authority for the whole suite and restores the
// earlier value afterwards. Each server loads a named certificate and key pair from the test
// directory.
class HttpRequestSecureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // If the variable was unset, previousTrust_ stays empty, and TearDownTestSuite reads that as a
    // sign to unset it again.
    if (const char* old = std::getenv("SSL_CERT_FILE")) previousTrust_ = old;
    // The final argument 1 overwrites any value already set, so the test authority is the one
    // trusted for every test in the suite.
    setenv("SSL_CERT_FILE", Certificates().authorityFile.c_str(), 1);
  }

  static void TearDownTestSuite() {
    if (previousTrust_.empty()) {
      unsetenv("SSL_CERT_FILE");
    } else {
      setenv("SSL_CERT_FILE", previousTrust_.c_str(), 1);
    }
  }

  // Builds the paths name.pem and name.key in the certificate directory, so the name alone selects
  // which certificate the loopback server presents.
  static std::unique_ptr<RawServer> Server(const std::string& name, RawServer::Handler handler) {
    const std::string file = Certificates().directory + "/" + name;
    return std::make_unique<RawServer>(std::move(handler), file + ".pem", file + ".key");
  }

  // Runs a GET with every optional pointer null and a time-out of 0. It returns the status text
  // and copies the body into result only when a pointer is given.
  static std::string Request(const std::string& url, std::string* location = nullptr,
                             std::string* result = nullptr, bool forbidRedirects = false) {
    std::string status;
    std::string body =
        web::HttpRequest(url, 0, nullptr, nullptr, nullptr, nullptr, nullptr, forbidRedirects,
                         nullptr, nullptr, nullptr, nullptr, nullptr, 0, location, &status);
    if (result != nullptr) *result = body;
    return status;
  }

  static inline std::string previousTrust_;
};

TEST_F(HttpRequestSecureTest, ATrustedServerAnswers) {
  auto server = Server("server", [](const std::string&) {
    return RawReply{Answer("302 Found", {"Location: https://127.0.0.1/update.zip"}, "x")};
  });
  std::string location;
  // Redirects are forbidden here, so the 302 itself is the answer. Its Location comes back instead
  // of being followed to a port where nothing listens.
  EXPECT_EQ(Request(server->Url("/link"), &location, nullptr, true), "302 Found");
  EXPECT_EQ(location, "https://127.0.0.1/update.zip");
}

TEST_F(HttpRequestSecureTest, CertificateErrorsStopTheRequest) {
  // A certificate from an unknown authority and one for another host both end at the send-failure
  // text. The result is emptied and the handler sees no request, because the handshake fails
  // before any HTTP is sent.
  for (const char* name : {"selfsigned", "wrongname"}) {
    auto server =
        Server(name, [](const std::string&) { return RawReply{Answer("200 OK", {}, "x")}; });
    std::string result = "entry";
    EXPECT_EQ(Request(server->Url("/"), nullptr, &result), "711 发送请求失败!") << name;
    EXPECT_EQ(result, "") << name;
    EXPECT_TRUE(server->Requests().empty()) << name;
  }
}

// The system layer takes the flags that would ignore certificate errors, but never obeys them.
TEST_F(HttpRequestSecureTest, SecurityFlagsNeverLoosenTheCheck) {
  for (const char* name : {"selfsigned", "wrongname"}) {
    auto server =
        Server(name, [](const std::string&) { return RawReply{Answer("200 OK", {}, "x")}; });
    // Drives the system layer directly, with no proxy, so the flags reach the request exactly as
    // set here.
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection =
        WinHttpConnect(session, u"127.0.0.1", static_cast<WORD>(server->Port()), 0);
    HINTERNET request = WinHttpOpenRequest(connection, u"GET", u"/", nullptr, nullptr, nullptr,
                                           WINHTTP_FLAG_SECURE);
    ASSERT_NE(request, nullptr) << name;
    // Sets every ignore flag at once, so not a single certificate problem should be waived.
    DWORD ignoreAll = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                      SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    EXPECT_TRUE(
        WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &ignoreAll, sizeof ignoreAll));
    // The && keeps WinHttpReceiveResponse from running when the send has already failed.
    const bool answered = WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) &&
                          WinHttpReceiveResponse(request, nullptr);
    EXPECT_FALSE(answered) << name;
    EXPECT_TRUE(server->Requests().empty()) << name;
    // Handles close from the innermost outward: request, then connection, then session.
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
  }
}

// /down answers with a plain http Location. That address is returned as the location but never
// requested. /up redirects within the same https server, is followed to /final, and gives that
// page's body.
TEST_F(HttpRequestSecureTest, RedirectsNeverLeadFromHttpsToPlainHttp) {
  RawServer plain([](const std::string&) { return RawReply{Answer("200 OK", {}, "plain")}; });
  auto secure = Server("server", [&](const std::string& request) {
    if (request.starts_with("GET /down ")) {
      return RawReply{Answer("302 Found", {"Location: " + plain.Url("/")})};
    }
    if (request.starts_with("GET /up ")) {
      return RawReply{Answer("301 Moved Permanently", {"Location: /final"})};
    }
    return RawReply{Answer("200 OK", {}, "secure")};
  });
  std::string location, result;
  EXPECT_EQ(Request(secure->Url("/down"), &location, &result), "302 Found");
  EXPECT_EQ(location, plain.Url("/"));
  EXPECT_TRUE(plain.Requests().empty());

  EXPECT_EQ(Request(secure->Url("/up"), nullptr, &result), "200 OK");
  EXPECT_EQ(result, "secure");
}

}  // namespace
