#pragma once
// An HTTPS (or plain HTTP) server on a free loopback port, run on a thread of its own for
// one test. It records every request it is given.

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string version;
  httplib::Headers headers;
};

class TestServer {
 public:
  explicit TestServer(bool secure = true);
  ~TestServer();

  httplib::Server& Routes() { return *server_; }
  // Starts listening; routes must be set first.
  void Start();
  int Port() const { return port_; }
  std::string Address() const;  // scheme, host and port, no trailing slash
  std::vector<RecordedRequest> Requests();

 private:
  bool secure_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

using loopback::ClosedPort;
