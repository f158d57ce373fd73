#pragma once
// Private to the WinHTTP layer: the session, connection and request objects behind the
// handles, and what the layer's files (handles, address, transfer, calls) share.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/curl/Curl.h"
#include "platform/win32/WinHttp.h"

namespace winhttp {

using Clock = std::chrono::steady_clock;

// Failures answer FALSE or a null handle and leave their code for WinHttpGetLastError.
void SetLastError(DWORD error);
BOOL Fail(DWORD error);
HINTERNET FailHandle(DWORD error);

std::u16string_view WideView(LPCWSTR text);
// Texts that leave for the wire (headers, credentials, the agent, the proxy) are the
// program's code page 936 bytes again; a host name and a path go out as UTF-8.
std::string ToAnsi(std::u16string_view wide);
std::string ToUtf8(std::u16string_view wide);
bool IsTokenByte(unsigned char c);

struct Timeouts {
  // Milliseconds; 0 waits without limit.
  long resolve = 0;
  long connect = 60000;
  long send = 30000;
  long receive = 30000;
};

enum class Kind { Session, Connection, Request };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  Timeouts timeouts;
};

struct Session : Object {
  Session() : Object(Kind::Session) {}
  std::optional<std::string> agent;
  DWORD accessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::string proxyList;
};

struct Connection : Object {
  Connection() : Object(Kind::Connection) {}
  std::shared_ptr<Session> session;
  std::string host;  // UTF-8, an IPv6 address in brackets
  INTERNET_PORT port = 0;
};

// Everything one response on the wire changes. A new hop starts from a fresh value.
struct Hop {
  curl::ResponseHead head{kWinHttpHeaderLimit};
  bool headersSeen = false;
  bool redirecting = false;  // the head asked for a hop that will be followed
  std::string redirectUrl;
  bool headersDone = false;  // the final head has come
  std::string finalHeaders;
  std::string body;  // bytes received and not yet read by the caller, from readPosition
  std::size_t readPosition = 0;
  std::size_t bodyTotal = 0;
  bool paused = false;    // held until the caller reads
  bool sendDone = false;  // the request went out whole (or the answer began)
  bool connected = false;
  bool done = false;
  DWORD failure = 0;  // why the transfer ended, when it failed
  Clock::time_point start = Clock::now();
  Clock::time_point lastSend = start;  // the latest progress of each kind
  Clock::time_point lastReceive = start;
  curl_off_t uploaded = 0;
  std::uint64_t bytesAcked = 0;  // of the hop's sockets, as the system counts them
  std::uint64_t bytesReceived = 0;

  std::size_t Unread() const { return body.size() - readPosition; }
};

struct Request : Object {
  Request() : Object(Kind::Request) {}
  ~Request() override;

  std::shared_ptr<Connection> connection;
  std::string verb;
  std::string object;  // escaped path and query
  bool secure = false;
  std::vector<std::string> headers;  // "Name: value" lines
  std::optional<std::pair<std::string, std::string>> serverCredentials;
  std::optional<std::pair<std::string, std::string>> proxyCredentials;
  DWORD disabledFeatures = 0;

  // The transfer of the latest send. The sockets outlive the handles' clean-up, which
  // reports their closing.
  std::vector<int> sockets;
  curl::Multi multi;
  curl::Easy easy;
  curl::List headerList;
  std::string url;
  std::string method;
  std::string data;
  std::optional<curl::Proxy> proxy;  // chosen at the send; every hop goes through it
  bool sendCredentials = true;
  bool sendPrivateHeaders = true;
  int hops = 0;
  bool sent = false;
  bool received = false;
  bool added = false;  // the easy handle is in the multi handle
  Clock::time_point deadline;
  Hop hop;

  void Detach();
};

// ---- handles
HINTERNET AddHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HINTERNET handle);
// The object behind a handle of that kind; null with the error code set otherwise.
template <typename T>
std::shared_ptr<T> Find(HINTERNET handle, Kind kind) {
  std::shared_ptr<Object> object = FindObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}
std::shared_ptr<Object> RemoveHandle(HINTERNET handle);

// ---- address
// The object name as it goes into the address: UTF-8, with blanks, controls and bytes
// outside ASCII escaped.
std::string EscapeObjectName(std::u16string_view object);

// ---- transfer
// Starts the request's transfer from its settings and drives it until the request has gone
// out; false with the error code when it failed before that.
bool Send(Request& request);
enum class Wait { Headers, Body };
// Drives the transfer until it reaches the state or ends.
void Pump(Request& request, Wait wait);
// Lets a transfer held for the caller go on once the caller has read enough.
void Resume(Request& request);
// The longest a request may take from its send to the end of its body, whatever its
// time-outs: no server, however slow, holds the caller longer.
// A minute; only the testing library lets tests shorten it (WinHttpTesting.h).
std::chrono::milliseconds TotalTimeLimit();

}  // namespace winhttp
