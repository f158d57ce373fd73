// The transfer under a WinHTTP request: one libcurl hop at a time on the request's own handles,
// hops followed by the toolbox's redirect rule, the head and the body taken in through
// callbacks, and the pump that drives it with the time-outs of each kind.

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/win32/WinHttpObjects.h"

#ifdef UPDATER_TESTING
#include "platform/win32/WinHttpTesting.h"
#endif

namespace winhttp {
namespace {

// Body bytes kept unread before the transfer is paused until the caller reads.
constexpr std::size_t kBufferedBodyLimit = 1024 * 1024;

constexpr std::chrono::milliseconds kTotalTimeLimit{60000};

#ifdef UPDATER_TESTING
std::atomic<long long> totalTimeLimitForTesting{kTotalTimeLimit.count()};
#endif

DWORD ErrorOf(CURLcode code) {
  switch (curl::Classify(code)) {
    case curl::Outcome::CannotResolve:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case curl::Outcome::CannotConnect:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case curl::Outcome::TimedOut:
      return ERROR_WINHTTP_TIMEOUT;
    case curl::Outcome::BadAddress:
      return ERROR_WINHTTP_INVALID_URL;
    case curl::Outcome::RedirectRefused:
      return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case curl::Outcome::Tls:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case curl::Outcome::BadResponse:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case curl::Outcome::NoResources:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

bool Connected(Request& request) {
  // A connection kept open from an earlier hop records no connect times, only the start of
  // the transfer on it; without this the time-outs would never apply to it.
  curl_off_t transferStart = 0;
  curl_easy_getinfo(request.easy.get(), CURLINFO_PRETRANSFER_TIME_T, &transferStart);
  if (transferStart > 0) return true;
  curl_off_t connectTime = 0;
  curl_easy_getinfo(request.easy.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
  if (connectTime <= 0) return false;
  if (!request.url.starts_with("https:")) return true;
  curl_off_t secureTime = 0;
  curl_easy_getinfo(request.easy.get(), CURLINFO_APPCONNECT_TIME_T, &secureTime);
  return secureTime > 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  Hop& hop = request->hop;
  size_t length = size * count;
  hop.lastReceive = Clock::now();
  hop.headersSeen = true;
  switch (hop.head.Feed(std::string_view(data, length))) {
    case curl::ResponseHead::Line::Part:
    case curl::ResponseHead::Line::Interim:
    case curl::ResponseHead::Line::Trailer:
      return length;
    case curl::ResponseHead::Line::TooLong:
      hop.failure = ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
      return 0;
    case curl::ResponseHead::Line::Final:
      break;
  }
  // A redirect that is not followed is the answer the caller reads, as the system's own does.
  if (!(request->disabledFeatures & WINHTTP_DISABLE_REDIRECTS)) {
    curl::Redirect next = curl::RedirectOf(request->url, hop.head);
    if (next.kind == curl::Redirect::Kind::Follow) {
      hop.redirecting = true;
      hop.redirectUrl = std::move(next.url);
      return length;
    }
  }
  hop.headersDone = true;
  hop.finalHeaders = hop.head.Text();
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  Hop& hop = request->hop;
  size_t length = size * count;
  hop.lastReceive = Clock::now();
  if (hop.redirecting) {
    // The body of a redirect is read and let go; one that never ends must not hold the call.
    if (length > kWinHttpDrainLimit - hop.bodyTotal) {
      hop.failure = ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
      return 0;
    }
    hop.bodyTotal += length;
    return length;
  }
  if (!hop.headersDone) return length;
  if (length > kWinHttpBodyLimit - hop.bodyTotal) {
    hop.failure = ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
    return 0;
  }
  if (hop.Unread() >= kBufferedBodyLimit) {
    hop.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (hop.readPosition > 0 && hop.readPosition >= hop.body.size() / 2) {
    hop.body.erase(0, hop.readPosition);
    hop.readPosition = 0;
  }
  hop.body.append(data, length);
  hop.bodyTotal += length;
  return length;
}

// The request's sockets are known from their opening to their closing, so that the pump can
// ask the system how far each has got, head bytes and bytes held in curl's buffers included.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* request = static_cast<Request*>(user);
  int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd >= 0) request->sockets.push_back(fd);
  return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

int OnCloseSocket(void* user, curl_socket_t fd) {
  auto* request = static_cast<Request*>(user);
  std::erase(request->sockets, fd);
  return close(fd);
}

bool HasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsIgnoringAsciiCase(line.substr(0, colon), name))
      return true;
  }
  return false;
}

void ConfigureProxy(Request& request) {
  CURL* easy = request.easy.get();
  if (!request.proxy) {
    // The default and automatic access types leave the system's proxy settings to curl.
    if (request.connection->session->accessType == WINHTTP_ACCESS_TYPE_NO_PROXY) {
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    return;
  }
  curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy->url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  // Credentials set on the request win over those in the proxy text.
  const std::string* user = request.proxy->user ? &*request.proxy->user : nullptr;
  const std::string* password = &request.proxy->password;
  if (request.proxyCredentials) {
    user = &request.proxyCredentials->first;
    password = &request.proxyCredentials->second;
  }
  if (user != nullptr) {
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user->c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password->c_str());
  }
}

// Sets every option of the easy handle for one hop of the request.
bool Configure(Request& request) {
  CURL* easy = request.easy.get();
  const Session& session = *request.connection->session;
  // A reset forgets the handle's list of cookie files without freeing it, so the list is let
  // go of first; the cookies collected on earlier hops are carried over by hand.
  curl_slist* collected = nullptr;
  curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &collected);
  curl::List cookies(collected);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(easy);

  std::vector<std::string> lines;
  for (const std::string& line : request.headers) {
    std::size_t colon = line.find(':');
    std::string_view name(line.data(), colon);
    if (!request.sendPrivateHeaders && (EqualsIgnoringAsciiCase(name, "Authorization") ||
                                        EqualsIgnoringAsciiCase(name, "Cookie"))) {
      continue;
    }
    std::string_view value(line);
    value.remove_prefix(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    // An empty value goes out as "Name:", which curl writes for "Name;".
    lines.push_back(value.empty() ? std::string(name) + ";" : line);
  }
  // Only what the caller added goes out besides Host, Content-Length and the agent.
  if (!HasHeader(request.headers, "Accept")) lines.push_back("Accept:");
  if (!HasHeader(request.headers, "Content-Type")) lines.push_back("Content-Type:");
  if (!HasHeader(request.headers, "Expect")) lines.push_back("Expect:");
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(list);
      return false;
    }
    list = grown;
  }
  request.headerList.reset(list);

  curl::Prepare(easy);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headerList.get());
  if (session.agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent->c_str());

  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!request.data.empty() || request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.data.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.data.data());
    if (request.method != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  } else if (request.method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  ConfigureProxy(request);
  if (request.serverCredentials && request.sendCredentials) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.serverCredentials->first.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.serverCredentials->second.c_str());
  }

  // No security flag loosens the check Prepare set; WinHttpSetOption keeps none.
  if (!(request.disabledFeatures & WINHTTP_DISABLE_COOKIES)) {
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    for (curl_slist* line = cookies.get(); line != nullptr; line = line->next) {
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, line->data);
    }
  }

  // The pump keeps every time-out itself; curl's own connect limit (its 0 would be its
  // default of 300 s) is one it never reaches first.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 0x7FFFFFFFL);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &request);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &request);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
  return true;
}

// Starts the current hop: a fresh response on the request's easy handle.
void StartHop(Request& request) {
  request.Detach();
  request.hop = Hop{};
  Hop& hop = request.hop;
  if (!Configure(request)) {
    hop.done = true;
    hop.failure = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  if (curl_multi_add_handle(request.multi.get(), request.easy.get()) != CURLM_OK) {
    hop.done = true;
    hop.failure = ERROR_WINHTTP_INTERNAL_ERROR;
    return;
  }
  request.added = true;
}

// Follows the redirect the ended hop asked for.
void FollowRedirect(Request& request) {
  if (++request.hops > curl::kMaxRedirects) {
    request.hop.done = true;
    request.hop.failure = ERROR_WINHTTP_REDIRECT_FAILED;
    return;
  }
  std::string next = std::move(request.hop.redirectUrl);
  if (!curl::SameOrigin(request.url, next)) {
    request.sendCredentials = false;
    request.sendPrivateHeaders = false;
  }
  long status = request.hop.head.Status();
  if ((status == 303 && request.method != "HEAD") ||
      ((status == 301 || status == 302) && request.method == "POST")) {
    request.method = "GET";
    request.data.clear();
  }
  request.url = std::move(next);
  StartHop(request);
}

// Takes in how far the hop has got: whether it stands connected, whether the request has gone
// out whole, and the latest progress of sending and of receiving.
void Observe(Request& request) {
  Hop& hop = request.hop;
  Clock::time_point now = Clock::now();
  if (!hop.connected && Connected(request)) {
    hop.connected = true;
    hop.lastSend = hop.lastReceive = now;
  }
  curl_off_t uploaded = 0;
  curl_easy_getinfo(request.easy.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
  if (uploaded != hop.uploaded) {
    hop.uploaded = uploaded;
    hop.lastSend = now;
  }
  std::uint64_t acked = 0, received = 0;
  for (int fd : request.sockets) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) continue;
    acked += info.tcpi_bytes_acked;
    received += info.tcpi_bytes_received;
  }
  if (acked != hop.bytesAcked) {
    hop.bytesAcked = acked;
    hop.lastSend = now;
  }
  if (received != hop.bytesReceived) {
    hop.bytesReceived = received;
    hop.lastReceive = now;
  }
  if (!hop.sendDone && (hop.headersSeen || (hop.connected && static_cast<std::size_t>(uploaded) >=
                                                                 request.data.size()))) {
    hop.sendDone = true;
    hop.lastReceive = now;
  }
}

void EndHop(Request& request, CURLcode result) {
  Observe(request);
  request.Detach();
  Hop& hop = request.hop;
  if (result == CURLE_OK && hop.redirecting) {
    FollowRedirect(request);
    return;
  }
  hop.done = true;
  if (result == CURLE_OK) {
    if (!hop.headersDone) hop.failure = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    return;
  }
  if (hop.failure == 0) hop.failure = ErrorOf(result);
}

// Whether a wait has run out: the call's whole time, or the time-out of the stage the hop
// is in, counted from the latest progress of that stage. A hop held for the caller waits on
// the caller, not on the server.
bool Overdue(Request& request) {
  Clock::time_point now = Clock::now();
  if (now >= request.deadline) return true;
  const Hop& hop = request.hop;
  const Timeouts& t = request.timeouts;
  auto over = [&](long limit, Clock::time_point since) {
    return limit > 0 && now - since > std::chrono::milliseconds(limit);
  };
  if (hop.paused) return false;
  if (!hop.connected) {
    curl_off_t resolved = 0;
    curl_easy_getinfo(request.easy.get(), CURLINFO_NAMELOOKUP_TIME_T, &resolved);
    if (resolved <= 0) return over(t.resolve, hop.start);
    return over(t.connect, hop.start + std::chrono::microseconds(resolved));
  }
  if (!hop.sendDone) return over(t.send, hop.lastSend);
  return over(t.receive, hop.lastReceive);
}

bool Reached(const Request& request, Wait wait) {
  switch (wait) {
    case Wait::Headers:
      return request.hop.headersDone;
    case Wait::Body:
      return request.hop.Unread() > 0;
  }
  return true;
}

// Ends the hop where it stands, failed.
void Abandon(Request& request, DWORD failure) {
  request.Detach();
  request.hop.done = true;
  request.hop.failure = failure;
}

// Drives the transfer until `reached` holds or the hop ends.
template <typename Condition>
void Drive(Request& request, Condition reached) {
  // A body that keeps coming faster than it is read must not outlast the call's time either.
  if (!request.hop.done && Clock::now() >= request.deadline) {
    return Abandon(request, ERROR_WINHTTP_TIMEOUT);
  }
  while (!request.hop.done && !reached()) {
    int running = 0;
    if (curl_multi_perform(request.multi.get(), &running) != CURLM_OK) {
      return Abandon(request, ERROR_WINHTTP_INTERNAL_ERROR);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(request.multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == request.easy.get()) {
        EndHop(request, message->data.result);
        break;
      }
    }
    if (request.hop.done) break;
    Observe(request);
    if (reached()) break;
    if (Overdue(request)) {
      return Abandon(request, ERROR_WINHTTP_TIMEOUT);
    }
    curl_multi_poll(request.multi.get(), nullptr, 0, 50, nullptr);
  }
}

}  // namespace

bool Send(Request& request) {
  if (!request.multi) request.multi.reset(curl_multi_init());
  if (!request.easy) request.easy.reset(curl_easy_init());
  if (!request.multi || !request.easy) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  const Connection& connection = *request.connection;
  const Session& session = *connection.session;
  INTERNET_PORT port =
      connection.port != INTERNET_DEFAULT_PORT
          ? connection.port
          : (request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  request.url = std::string(request.secure ? "https://" : "http://") + connection.host + ":" +
                std::to_string(port) + request.object;
  request.method = request.verb;
  request.hops = 0;
  request.sendCredentials = true;
  request.sendPrivateHeaders = true;
  request.deadline = Clock::now() + TotalTimeLimit();
  // A proxy that was named is used for every hop, or the request does not go out at all.
  request.proxy.reset();
  if (session.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    request.proxy = curl::ParseProxy(session.proxyList, request.secure);
    if (!request.proxy) return Fail(ERROR_INVALID_PARAMETER);
  }
  StartHop(request);
  // A hop followed means the request went out; what befalls the next hops is the receive's.
  auto sent = [&] { return request.hop.sendDone || request.hops > 0; };
  Drive(request, sent);
  const Hop& hop = request.hop;
  if (hop.done && hop.failure != 0 && !sent()) return Fail(hop.failure);
  return true;
}

void Pump(Request& request, Wait wait) {
  Drive(request, [&] { return Reached(request, wait); });
}

void Resume(Request& request) {
  Hop& hop = request.hop;
  if (hop.paused && hop.Unread() < kBufferedBodyLimit && request.added) {
    hop.paused = false;
    hop.lastReceive = Clock::now();
    curl_easy_pause(request.easy.get(), CURLPAUSE_CONT);
  }
}

std::chrono::milliseconds TotalTimeLimit() {
#ifdef UPDATER_TESTING
  return std::chrono::milliseconds(totalTimeLimitForTesting.load());
#else
  return kTotalTimeLimit;
#endif
}

#ifdef UPDATER_TESTING
void testing::SetTotalTimeLimit(std::chrono::milliseconds limit) {
  totalTimeLimitForTesting = limit.count();
}
#endif

}  // namespace winhttp
