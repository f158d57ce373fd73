#pragma once
// The sample update server (scripts/sample-server) as a fixture for end-to-end tests: nginx on
// loopback with HTTPS on the port the end-to-end updater is built for and plain HTTP on a free
// port, serving the sample update list, patch archives and updater.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ServerOptions {
  // The version the sample list offers; 2.0 is the updater's own, so no question is asked.
  std::string offeredVersion = "2.0";
  // When set, served as "/up.txt" byte for byte in place of the sample list; "{{SERVER}}"
  // in it stands for the server's HTTPS address.
  std::optional<std::string> updateList;
};

// One line of the server's access log.
struct AccessLogEntry {
  std::string scheme;  // "https", or "http" for plain requests on either port
  int port = 0;
  std::string request;  // the request line, e.g. "GET /up.txt HTTP/1.0"
  std::string protocol;
  int status = 0;
  std::string range;
  std::string userAgent;
  std::string accept;
};

class SampleServer {
 public:
  // Starts the server. Test processes that share one network take turns with the fixed port:
  // Start waits for the server of another to stop; one with a network of its own
  // (tests/run-isolated) has the port to itself. On failure answers null and says why in
  // `error`.
  static std::unique_ptr<SampleServer> Start(const ServerOptions& options, std::string& error);

  // Stops the server.
  ~SampleServer();
  SampleServer(const SampleServer&) = delete;
  SampleServer& operator=(const SampleServer&) = delete;

  const std::string& HttpsUrl() const { return httpsUrl_; }
  const std::string& HttpUrl() const { return httpUrl_; }
  // The test authority's certificate, for SSL_CERT_FILE.
  const std::string& CaFile() const { return caFile_; }
  const std::string& DocumentRoot() const { return docroot_; }

  // Every request answered so far, oldest first.
  std::vector<AccessLogEntry> AccessLog() const;
  // The GET requests of `path` answered so far, oldest first.
  std::vector<AccessLogEntry> Gets(const std::string& path) const;

 private:
  SampleServer() = default;

  int lockFd_ = -1;
  std::string dir_;
  std::string httpsUrl_, httpUrl_, caFile_, accessLog_, docroot_;
};

}  // namespace e2e
