// Certificates, the trust store named by SSL_CERT_FILE, redirects between http and https,
// and the proxy from the environment.

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dlengine/ResumeInfo.h"
#include "tests/dlengine/EngineFixture.h"
#include "tests/dlengine/TlsServer.h"
#include "tests/dlengine/TunnelProxy.h"
#include "tests/support/LoopbackServer.h"

namespace {

using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  // The old value is copied into `saved_` before `setenv` runs, because a later `setenv` may
  // overwrite the storage that `getenv` returned. A `std::nullopt` value removes the variable for
  // the object's lifetime instead of setting it.
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was absent before is unset again rather than set to an empty string. Objects
  // made later in one scope are destroyed first, so stacked `ScopedEnvironment`s restore in
  // reverse order.
  ~ScopedEnvironment() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the caller's name must outlive the object; string literals are
  // passed everywhere here.
  const char* name_;
  std::optional<std::string> saved_;
};

class SecureDownloadTest : public EngineDownloadTest {};

TEST_F(SecureDownloadTest, HttpsFollowsTheTrustStoreAndNeverRedirectsDownToHttp) {
  const std::string content = PatternBytes(200 * 1024);
  LoopbackServer plain(
      [&](const Request& request) { return LoopbackServer::ServeFile(request, content, "\"p\""); });
  TlsServer tls(Dir(), "    location = /down { return 302 " + plain.Url("/file") + "; }");
  if (!tls.Usable()) GTEST_SKIP() << "nginx or openssl is missing";
  WriteFile(tls.Root() + "/file", content);

  struct Case {
    const char* what;
    std::string url;
    std::string trust;
    std::int32_t state;
    std::int32_t failCode;
  };
  const Case cases[] = {
      {"trusted certificate", tls.Url("/file"), tls.Certificate(), xldl::kStateComplete, 0},
      {"certificate of another authority", tls.Url("/file"), tls.OtherCertificate(),
       xldl::kStateFailed, xldl::kFailTls},
      {"https to http redirect", tls.Url("/down"), tls.Certificate(), xldl::kStateFailed,
       xldl::kFailRedirectRefused},
      {"tls spoken to a plain server", "https" + plain.Url("/file").substr(4), tls.Certificate(),
       xldl::kStateFailed, xldl::kFailTls},
  };
  for (const Case& c : cases) {
    // This is scoped to one iteration, so each case's trust store is set up afresh and restored
    // before the next case.
    ScopedEnvironment trust("SSL_CERT_FILE", c.trust);
    // The previous case may have left a completed `f.bin`; without this, the `Exists` check below
    // would see that file.
    unlink(Path("f.bin").c_str());
    std::int32_t id = Start(c.url, "f.bin", false);
    EXPECT_EQ(WaitForEnd(id), c.state) << c.what;
    EXPECT_EQ(info_.FailCode(), c.failCode) << c.what;
    EXPECT_EQ(Exists(Path("f.bin")), c.state == xldl::kStateComplete) << c.what;
  }
  // Neither the refused redirect nor the handshake of the last case may reach the plain server as
  // an HTTP request for `/file`.
  for (const Request& request : plain.Requests()) {
    EXPECT_NE(request.path, "/file") << "the refused redirect reached the plain server";
  }
}

TEST_F(SecureDownloadTest, HttpRedirectsUpToHttps) {
  const std::string content = PatternBytes(64 * 1024);
  std::string target;
  LoopbackServer plain([&](const Request&) {
    Reply moved;
    moved.status = 302;
    moved.headers.emplace_back("Location", target);
    return moved;
  });
  TlsServer tls(Dir(), "");
  if (!tls.Usable()) GTEST_SKIP() << "nginx or openssl is missing";
  WriteFile(tls.Root() + "/file", content);
  target = tls.Url("/file");
  ScopedEnvironment trust("SSL_CERT_FILE", tls.Certificate());
  std::int32_t id = Start(plain.Url("/up"), "f.bin");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_EQ(ReadFile(Path("f.bin")), content);
}

TEST_F(SecureDownloadTest, ProxyComesFromTheEnvironment) {
  const std::string content = PatternBytes(10 * 1024);
  // This server plays the proxy itself and answers any request with the file, so a completed
  // download proves the request went to it.
  LoopbackServer proxy(
      [&](const Request& request) { return LoopbackServer::ServeFile(request, content, "\"x\""); });
  // Both spellings of `no_proxy` are unset so no host is exempted from the proxy.
  ScopedEnvironment proxyVariable("http_proxy", proxy.Url(""));
  ScopedEnvironment noProxy("no_proxy", std::nullopt);
  ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);
  // The reserved `.invalid` top-level domain never resolves, so only the proxy can answer this
  // address.
  std::int32_t id = Start("http://updates.invalid/patch.zip", "p.zip");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_EQ(ReadFile(Path("p.zip")), content);
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // A request sent through an HTTP proxy names the absolute URL as its target, not just the path.
  EXPECT_EQ(proxy.Requests()[0].path, "http://updates.invalid/patch.zip");
}

TEST_F(SecureDownloadTest, ResumesAnHttpsDownloadThroughAProxyTunnel) {
  const std::string content = PatternBytes(300 * 1024, 5);
  TlsServer tls(Dir(), "");
  if (!tls.Usable()) GTEST_SKIP() << "nginx or openssl is missing";
  WriteFile(tls.Root() + "/file", content);
  // A known date for the file, which the partial file was saved with.
  const timeval modified[2] = {{946684800, 0}, {946684800, 0}};
  // This is asserted because the server's `Last-Modified` must agree with the date in the resume
  // info written below.
  ASSERT_EQ(utimes((tls.Root() + "/file").c_str(), modified), 0);
  TunnelProxy proxy;
  ScopedEnvironment trust("SSL_CERT_FILE", tls.Certificate());
  ScopedEnvironment proxyVariable("https_proxy", proxy.Url());
  ScopedEnvironment noProxy("no_proxy", std::nullopt);
  ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);
  // The first half, as a broken earlier task of the same address leaves it. The proxy's own
  // answer to CONNECT is no answer of the server and must leave the half alone.
  const std::size_t half = content.size() / 2;
  // The partial file and its `.cfg` together stand for an interrupted download of this URL with
  // the full size recorded.
  WriteFile(Path("f.bin.xltd"), content.substr(0, half));
  ASSERT_TRUE(
      xldl::WriteResumeInfo(Path("f.bin.xltd.cfg"),
                            xldl::ResumeInfo{tls.Url("/file"), "", "Sat, 01 Jan 2000 00:00:00 GMT",
                                             static_cast<std::int64_t>(content.size())}));
  std::int32_t id = Start(tls.Url("/file"), "f.bin");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_GT(proxy.Tunnels(), 0);
  // Compared with `==` inside `EXPECT_TRUE` so that a mismatch does not print both 300 KiB
  // strings.
  EXPECT_TRUE(ReadFile(Path("f.bin")) == content) << "the resumed file differs from the server's";
  // The server must send only the rest: 307200 bytes minus the 153600 already on disk gives
  // 153600.
  EXPECT_EQ(info_.OriginBytes(), static_cast<std::int64_t>(content.size() - half));
}

}  // namespace
