/*
 * Serves HTTP/1.1 on top of LoopbackListener: each connection's request head is read, parsed and
 * recorded under the mutex, then given to the handler, and its Reply is written with Connection:
 * close before the socket is shut down. Fields of the Reply shape the body: a length announced or
 * not, a cut after breakAfter bytes, one byte at a time with a pause after each, or a stall at the
 * cut until ReleaseStalls. ServeFile builds replies that follow Range and If-Range, and
 * FileStallingOnce stalls only the first request.
 */
#include "tests/support/LoopbackServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Reading stops at 64 KiB even when no blank line has ended the head.
constexpr std::size_t kMaxRequestHead = 64 * 1024;

// Header names are stored lowercased, so lookups ignore case.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Statuses not listed get the phrase "Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Status";
  }
}

}  // namespace

// The same length and seed always give the same bytes; each byte is bits 16 to 23 of the running
// state.
std::string PatternBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// One chunk, then the zero chunk, the trailers and a closing CRLF: for "abc" with no trailers this
// gives "3\r\nabc\r\n0\r\n\r\n".
std::string ChunkedBody(const std::string& content, const std::string& trailers) {
  char size[17];
  std::snprintf(size, sizeof size, "%zx", content.size());
  return std::string(size) + "\r\n" + content + "\r\n0\r\n" + trailers + "\r\n";
}

// The listener starts accepting in its constructor, so Serve may run as soon as the listener
// exists.
LoopbackServer::LoopbackServer(Handler handler)
    : handler_(std::move(handler)), listener_([this](int client) { Serve(client); }) {}

LoopbackServer::~LoopbackServer() {
  // Stalls are released first because Stop joins the connection threads, and a stalled thread
  // waits on released_.
  ReleaseStalls();
  listener_.Stop();
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(listener_.Port()) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::ReleaseStalls() {
  std::lock_guard lock(mutex_);
  stallsReleased_ = true;
  released_.notify_all();
}

void LoopbackServer::Serve(int client) {
  std::string head;
  char chunk[4096];
  // Only the head is wanted; bytes after the blank line that arrived in the same recv are ignored.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    head.append(chunk, static_cast<std::size_t>(n));
    if (head[0] < 'A' || head[0] > 'Z') return;  // not HTTP, a TLS handshake for instance
  }
  Request request;
  request.arrived = std::chrono::steady_clock::now();
  std::size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  std::size_t firstSpace = requestLine.find(' ');
  // For "GET /a HTTP/1.1", the method is "GET" and the path "/a".
  std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
  request.method = requestLine.substr(0, firstSpace);
  request.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::size_t start = lineEnd + 2;
  while (true) {
    std::size_t end = head.find("\r\n", start);
    // An empty line where a header would start ends the headers.
    if (end == std::string::npos || end == start) break;
    std::string line = head.substr(start, end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
      // Leading spaces of the value are skipped, and a repeated header name keeps its last value.
      request.headers[Lower(line.substr(0, colon))] =
          valueStart == std::string::npos ? "" : line.substr(valueStart);
    }
    start = end + 2;
  }
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before the handler runs, so Requests() sees it even when the reply
    // stalls.
    requests_.push_back(request);
  }

  Reply reply = handler_(request);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                    "\r\nConnection: close\r\n";
  // A body in a transfer coding carries its own framing: the handler wrote it so.
  const bool coded =
      std::any_of(reply.headers.begin(), reply.headers.end(),
                  [](const auto& header) { return Lower(header.first) == "transfer-encoding"; });
  if (!coded && reply.announceLength) {
    // contentLength, when set, is announced in place of the body's size, so the length announced
    // can differ from the bytes sent.
    out += "Content-Length: " + std::to_string(reply.contentLength.value_or(reply.body.size())) +
           "\r\n";
  }
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (!SendAll(client, out.data(), out.size())) return;
  // breakAfter caps the bytes sent: a 1000-byte body with breakAfter 300 sends 300.
  std::size_t toSend = std::min(reply.body.size(), reply.breakAfter.value_or(reply.body.size()));
  if (reply.trickleEveryMs > 0) {
    // Trickling ends early once the listener is stopping.
    for (std::size_t i = 0; i < toSend && !listener_.Stopping(); ++i) {
      if (!SendAll(client, reply.body.data() + i, 1)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleEveryMs));
    }
  } else if (!SendAll(client, reply.body.data(), toSend)) {
    return;
  }
  if (reply.breakAfter && reply.stallAtBreak) {
    std::unique_lock lock(mutex_);
    // The predicate holds whether the release came before the wait or during it.
    released_.wait(lock, [this] { return stallsReleased_; });
  }
  // Shutting down both ways lets the client see the end of the reply.
  shutdown(client, SHUT_RDWR);
}

LoopbackServer::Reply LoopbackServer::ServeFile(const Request& request, const std::string& content,
                                                const std::string& etag, bool honourRange,
                                                const std::string& lastModified) {
  Reply reply;
  if (!etag.empty()) reply.headers.emplace_back("ETag", etag);
  if (!lastModified.empty()) reply.headers.emplace_back("Last-Modified", lastModified);
  std::string range = request.Header("range");
  std::string ifRange = request.Header("if-range");
  // Without If-Range, or with one equal to the ETag or Last-Modified, a range may be served.
  bool validatorMatches = ifRange.empty() || (!etag.empty() && ifRange == etag) ||
                          (!lastModified.empty() && ifRange == lastModified);
  bool partial = honourRange && range.rfind("bytes=", 0) == 0 && validatorMatches;
  // Only the start offset after "bytes=" is read, and the reply always runs to the end of the
  // content.
  std::size_t from = partial ? std::strtoull(range.c_str() + 6, nullptr, 10) : 0;
  // With 10 bytes of content and "bytes=4-", the reply is 206 with "bytes 4-9/10" and 6 bytes; an
  // offset at or past the end gives the whole content with the default status.
  if (partial && from < content.size()) {
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(content.size() - 1) + "/" +
                                                    std::to_string(content.size()));
    reply.body = content.substr(from);
  } else {
    reply.body = content;
  }
  return reply;
}

LoopbackServer::Handler LoopbackServer::FileStallingOnce(const std::string& content,
                                                         const std::string& etag,
                                                         std::size_t bytes) {
  // The counter is shared, so every copy of the handler counts the same requests.
  auto served = std::make_shared<std::atomic<int>>(0);
  return [content, etag, bytes, served](const Request& request) {
    Reply reply = ServeFile(request, content, etag);
    // The post-increment reads 0 only on the first request, so only that one is cut and stalled.
    if ((*served)++ == 0) {
      reply.breakAfter = bytes;
      reply.stallAtBreak = true;
    }
    return reply;
  };
}
