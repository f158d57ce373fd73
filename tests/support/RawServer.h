#pragma once
// Loopback servers for the tests of the HTTP clients, made of raw sockets so that each can
// send exactly the bytes a fault needs. RawServer keeps every request's raw bytes and answers
// with raw bytes of the test's choosing, over plain TCP or TLS: at once, late, dripping byte
// by byte, cut short, or not at all; pointed to as a proxy it sees the proxy's requests
// (absolute addresses and CONNECT). StuckServer takes connections and never reads, or never
// takes them at all, for the waits before an answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"

namespace loopback {

struct RawReply {
  std::string bytes;
  std::size_t sendOnly = std::string::npos;  // bytes sent before the connection is dropped
  bool silent = false;                       // sends nothing until the server stops
  int delay = 0;                             // milliseconds of silence before the reply goes out
  bool keepOpen = false;                     // the connection then serves the next request as well
  // From this byte on the reply goes out dripBytes bytes every dripMilliseconds.
  std::size_t dripFrom = std::string::npos;
  int dripMilliseconds = 0;
  std::size_t dripBytes = 1;
  // After the bytes, this many bytes 'f', sent in pieces so that the server holds no copy.
  std::size_t filler = 0;
};

class RawServer {
 public:
  using Handler = std::function<RawReply(const std::string& request)>;

  // With certificate and key files the server speaks TLS.
  explicit RawServer(Handler handler, const std::string& certificate = {},
                     const std::string& key = {})
      : handler_(std::move(handler)) {
    // A client that drops the connection must not end the test process.
    signal(SIGPIPE, SIG_IGN);
    if (!certificate.empty()) {
      tls_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(tls_, certificate.c_str());
      SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM);
    }
    listener_ = Listen(16, port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~RawServer() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& thread : connections_) thread.join();
    close(listener_);
    if (tls_ != nullptr) SSL_CTX_free(tls_);
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return std::string(tls_ != nullptr ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string LastRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
  }
  // Bytes of replies handed to their connections, each piece counted before it goes out: a
  // client that has received a byte finds it counted, so a client that gave up before the end
  // of a slow reply finds less than the whole reply counted.
  std::size_t BytesSent() const { return sent_; }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      connections_.emplace_back([this, client] { Serve(client); });
    }
  }

  // Waits for input without outliving the server.
  bool Readable(int fd, SSL* ssl) {
    if (ssl != nullptr && SSL_pending(ssl) > 0) return true;
    while (!stopping_) {
      pollfd waiting{fd, POLLIN, 0};
      int ready = poll(&waiting, 1, 20);
      if (ready > 0) return true;
      if (ready < 0) return false;
    }
    return false;
  }

  long Receive(int fd, SSL* ssl, char* buffer, int size) {
    if (!Readable(fd, ssl)) return -1;
    return ssl != nullptr ? SSL_read(ssl, buffer, size) : read(fd, buffer, size);
  }

  void Send(int fd, SSL* ssl, const std::string& bytes) {
    sent_ += bytes.size();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      long n = ssl != nullptr ? SSL_write(ssl, bytes.data() + sent, int(bytes.size() - sent))
                              : write(fd, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void Serve(int client) {
    SSL* ssl = nullptr;
    if (tls_ != nullptr) {
      ssl = SSL_new(tls_);
      SSL_set_fd(ssl, client);
      if (!Readable(client, nullptr) || SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        close(client);
        return;
      }
    }
    // One exchange per connection, unless a reply keeps it open: the head, then as many body
    // bytes as it announces.
    std::string request;
    char buffer[4096];
    for (bool again = true; again;) {
      again = false;
      request.clear();
      std::size_t headEnd = std::string::npos;
      while (headEnd == std::string::npos) {
        long n = Receive(client, ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
        headEnd = request.find("\r\n\r\n");
      }
      if (headEnd != std::string::npos) {
        std::size_t wanted = 0;
        std::string lower = request.substr(0, headEnd);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t field = lower.find("\r\ncontent-length:");
        if (field != std::string::npos)
          wanted = std::strtoul(lower.c_str() + field + 17, nullptr, 10);
        while (request.size() < headEnd + 4 + wanted) {
          long n = Receive(client, ssl, buffer, sizeof buffer);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(request);
        }
        RawReply reply = handler_(request);
        for (int waited = 0; waited < reply.delay && !stopping_; waited += 20) {
          poll(nullptr, 0, 20);
        }
        if (reply.silent) {
          while (Receive(client, ssl, buffer, 1) > 0) {
          }
        } else {
          std::string bytes = reply.bytes.substr(0, reply.sendOnly);
          Send(client, ssl, bytes.substr(0, reply.dripFrom));
          for (std::size_t i = reply.dripFrom; i < bytes.size() && !stopping_;
               i += reply.dripBytes) {
            for (int waited = 0; waited < reply.dripMilliseconds && !stopping_; waited += 10) {
              poll(nullptr, 0, 10);
            }
            Send(client, ssl, bytes.substr(i, reply.dripBytes));
          }
          const std::string piece(64 * 1024, 'f');
          for (std::size_t sent = 0; sent < reply.filler && !stopping_; sent += piece.size()) {
            Send(client, ssl, piece.substr(0, reply.filler - sent));
          }
          again = reply.keepOpen;
        }
      }
    }
    if (ssl != nullptr) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    shutdown(client, SHUT_RDWR);
    close(client);
  }

  Handler handler_;
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> sent_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// Takes connections and never reads from them, or (neverAccept) never takes them: once the
// one place in its queue is filled, a connection to it waits without an answer.
class StuckServer {
 public:
  explicit StuckServer(bool neverAccept) {
    listener_ = Listen(0, port_);
    if (neverAccept) {
      // Fills the queue; the system then lets further connections wait.
      filler_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = LoopbackAddress(port_);
      connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address);
      return;
    }
    acceptor_ = std::thread([this] {
      while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) clients_.push_back(client);
      }
    });
  }
  ~StuckServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (int client : clients_) close(client);
    if (filler_ >= 0) close(filler_);
    close(listener_);
  }
  StuckServer(const StuckServer&) = delete;
  StuckServer& operator=(const StuckServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> clients_;
  std::thread acceptor_;
};

// A whole answer: the status line, the header lines and the body with its length.
inline std::string Answer(const std::string& status, const std::vector<std::string>& headers,
                          const std::string& body = {}) {
  std::string out = "HTTP/1.1 " + status + "\r\n";
  for (const std::string& line : headers) out += line + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + body;
}

// An answer whose head goes out at once and whose body then comes `bytes` bytes every
// `milliseconds`.
inline RawReply Dripping(const std::string& head, const std::string& body, int milliseconds,
                         std::size_t bytes = 1) {
  RawReply reply{head + body};
  reply.dripFrom = head.size();
  reply.dripMilliseconds = milliseconds;
  reply.dripBytes = bytes;
  return reply;
}

// The request's head without its body.
inline std::string Head(const std::string& request) {
  std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? request : request.substr(0, end + 4);
}

inline std::string Body(const std::string& request) {
  std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

}  // namespace loopback
