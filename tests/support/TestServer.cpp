#include "tests/support/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/TestCertificates.h"

TestServer::TestServer(bool secure) : secure_(secure) {
  if (secure_) {
    const TestCertificates& certificates = Certificates();
    server_ = std::make_unique<httplib::SSLServer>(certificates.certificateFile.c_str(),
                                                   certificates.keyFile.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Noted as the request arrives, before its handler runs: the server's logger runs only after
  // the answer is sent, so a client could see the answer before the request is on record.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.method, request.path, request.version, request.headers});
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

TestServer::~TestServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TestServer::Start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TestServer::Address() const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> TestServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}
