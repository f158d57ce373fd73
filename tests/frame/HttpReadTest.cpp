// The frame's HTTP read, as the update list is fetched: the request it sends and what it
// makes of each kind of answer.

#include <gtest/gtest.h>

#include "platform/frame/HttpRead.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestServer.h"

namespace {

// Lets the byte results be compared with string literals.
std::string AsString(const text::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class HttpReadTest : public ::testing::Test {
 protected:
  // Trust is set again in TearDown because a test may point SSL_CERT_FILE at a different
  // certificate file.
  void SetUp() override { TrustTestAuthority(); }
  void TearDown() override { TrustTestAuthority(); }
};

TEST_F(HttpReadTest, SendsAnOldClientsPlainGet) {
  TestServer server;
  server.Routes().Get("/up.txt", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("the list", "text/plain");
  });
  server.Start();

  // One GET whose body comes back unchanged, and the server must record exactly that single
  // request.
  EXPECT_EQ(AsString(frame::HttpRead(server.Address() + "/up.txt")), "the list");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/up.txt");
  // The request is HTTP/1.0 and carries an old browser's User-Agent, no-cache headers and no
  // cookie.
  EXPECT_EQ(request.version, "HTTP/1.0");
  auto header = [&](const char* name) {
    auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string("<none>") : found->second;
  };
  EXPECT_EQ(header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(header("Accept"), "*/*");
  EXPECT_EQ(header("Pragma"), "no-cache");
  EXPECT_EQ(header("Cache-Control"), "no-cache");
  EXPECT_EQ(header("Cookie"), "<none>");
}

TEST_F(HttpReadTest, KeepsWhatArrivesWhateverTheOutcome) {
  TestServer server;
  auto& routes = server.Routes();
  routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such list", "text/plain");
  });
  routes.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("12345", 5);
      return false;  // the connection drops mid-body
    });
  });
  routes.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/target");
  });
  routes.Get("/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("arrived", "text/plain");
  });
  routes.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(frame::kHttpReadLimit + 100, 'x'), "text/plain");
  });
  server.Start();

  struct Case {
    const char* path;
    std::string body;
    bool whole;
  };
  const Case cases[] = {
      {"/missing", "no such list", true},  // an error page is a body like any other
      {"/cut", "12345", false},            // the bytes received before the break
      {"/moved", "arrived", true},         // redirects within https are followed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // whole starts as the opposite of the expected value, so each case proves that HttpRead wrote
    // it.
    bool whole = !c.whole;
    EXPECT_EQ(AsString(frame::HttpRead(server.Address() + c.path, &whole)), c.body);
    EXPECT_EQ(whole, c.whole);
  }
  bool whole = true;
  // A body 100 bytes over kHttpReadLimit.
  const text::Bytes huge = frame::HttpRead(server.Address() + "/huge", &whole);
  // Reading stops at exactly kHttpReadLimit bytes, and the result is reported as not whole.
  EXPECT_EQ(huge.size(), frame::kHttpReadLimit);
  EXPECT_FALSE(whole);
}

TEST_F(HttpReadTest, NeverFollowsFromHttpsToPlainHttp) {
  // An unencrypted server, the target of the secure server's redirect.
  TestServer plain(false);
  plain.Routes().Get("/up.txt", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("plain list", "text/plain");
  });
  plain.Start();
  TestServer secure;
  const std::string target = plain.Address() + "/up.txt";
  secure.Routes().Get("/up.txt", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(target);
  });
  secure.Start();

  // The redirect to plain http is refused: the result is empty and the plain server never receives
  // a request.
  EXPECT_EQ(AsString(frame::HttpRead(secure.Address() + "/up.txt")), "");
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(HttpReadTest, AnswersEmptyWhenNoExchangeCouldBeMade) {
  TestServer server;
  server.Routes().Get("/up.txt", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("the list", "text/plain");
  });
  server.Start();

  bool whole = true;
  // A port with nothing listening gives an empty result and whole set to false. An empty address
  // also gives an empty result.
  EXPECT_TRUE(
      frame::HttpRead("https://127.0.0.1:" + std::to_string(ClosedPort()) + "/up.txt", &whole)
          .empty());
  EXPECT_FALSE(whole);
  EXPECT_TRUE(frame::HttpRead("").empty());

  // A certificate that the trusted authority did not sign is refused before any request.
  setenv("SSL_CERT_FILE", Certificates().strangerFile.c_str(), 1);
  // The handshake fails, so the result is empty and the server records no request.
  EXPECT_TRUE(frame::HttpRead(server.Address() + "/up.txt").empty());
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
