/*
 * Implements a WinHTTP-style client API over libcurl's multi interface. Handles are keys into one
 * global table of session, connection and request objects; a connection keeps its session alive
 * and a request its connection, and timeouts are copied down to each child when it is made. A send
 * sets up an easy handle for each hop, and Pump drives curl until the call's wait state is
 * reached, while the header and body callbacks record the status, follow redirects by hand and
 * buffer the body, pausing curl when too much is unread. Calls must go open, connect, open
 * request, send, receive, then query and read; the request's sent and received flags enforce that
 * order. Failures land in a per-thread last error.
 */
#include "platform/win32/WinHttp.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curl/Curl.h"
#include "platform/win32/CodePage.h"

namespace {

// Each failing call sets it for its own thread; a call that succeeds leaves it as it was.
thread_local DWORD lastError = 0;

// Lets failing calls end with a single return Fail(...).
BOOL Fail(DWORD error) {
  lastError = error;
  return FALSE;
}

// The same for calls that answer a handle.
HINTERNET FailHandle(DWORD error) {
  lastError = error;
  return nullptr;
}

// Body bytes kept unread before the transfer is paused until the caller reads.
constexpr std::size_t kBufferedBodyLimit = 1024 * 1024;
// FollowRedirect counts hops, so the eleventh redirect of one send fails with
// ERROR_WINHTTP_REDIRECT_FAILED.
constexpr int kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

// Runs curl's global setup once per process, from the first WinHttpOpen; call_once makes opens
// that race on threads run it only once.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A null text reads as empty, so callers test absent and empty with one check.
std::u16string_view WideView(LPCWSTR text) {
  if (text == nullptr) return {};
  return std::u16string_view(text);
}

// Texts that leave for the wire (headers, credentials, the agent) are the program's code
// page 936 bytes again.
std::string ToAnsi(std::u16string_view wide) { return Utf16ToAnsi(wide); }

// Two passes: the first measures the UTF-8 length, the second writes it; an empty input or a
// failed measure gives an empty text.
std::string ToUtf8(std::u16string_view wide) {
  if (wide.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// Folds only A to Z; bytes at 0x80 and above compare as they are, so double-byte text is never
// changed.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// HTTP token bytes: visible ASCII without the separators. "GET" passes, "GE T" and "A:B" fail.
bool IsTokenByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

// Copied into each child when it is made, so changing a parent's timeouts later leaves children
// that already exist unchanged.
struct Timeouts {
  // Milliseconds; 0 waits without limit.
  long resolve = 0;
  long connect = 60000;
  long send = 30000;
  long receive = 30000;
};

// The tag Find checks before it casts the shared pointer to the derived type.
enum class Kind { Session, Connection, Request };

// Base of every table entry: its kind for the type checks and the timeouts SetTimeouts sets.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  Timeouts timeouts;
};

// Without an agent, Configure sets no User-Agent; proxyList is filled only for a named proxy.
struct Session : Object {
  Session() : Object(Kind::Session) {}
  std::optional<std::string> agent;
  DWORD accessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::string proxyList;
};

// Holding the session keeps it alive after its handle is closed, for as long as this connection
// lives.
struct Connection : Object {
  Connection() : Object(Kind::Connection) {}
  std::shared_ptr<Session> session;
  std::string host;  // UTF-8, an IPv6 address in brackets
  // INTERNET_DEFAULT_PORT here makes the send pick 443 or 80 by the request's secure flag.
  INTERNET_PORT port = 0;
};

// Two groups of state: what the caller set (verb, object, headers, credentials, flags), which
// lasts across sends, and the transfer state below, which each send and each hop reset.
struct Request : Object {
  Request() : Object(Kind::Request) {}
  std::shared_ptr<Connection> connection;
  std::string verb;
  std::string object;  // escaped path and query
  // Chooses the scheme of the first hop only; later hops follow the url field.
  bool secure = false;
  std::vector<std::string> headers;  // "Name: value" lines
  std::optional<std::pair<std::string, std::string>> serverCredentials;
  std::optional<std::pair<std::string, std::string>> proxyCredentials;
  DWORD securityFlags = 0;
  // Bits from SetOption are ORed in and never cleared.
  DWORD disabledFeatures = 0;

  // The transfer of the latest send.
  curl::Multi multi;
  // Made on the first send and reused by every later send and hop; Configure resets its options
  // each time.
  curl::Easy easy;
  // CURLOPT_HTTPHEADER keeps only a pointer, so the list lives here for the whole hop and is
  // replaced by the next one.
  curl::List headerList;
  // The absolute address of the current hop, replaced by each redirect.
  std::string url;
  // Starts as the verb on each send; a redirect may change it to GET.
  std::string method;
  // CURLOPT_POSTFIELDS points into this text, so it must not change while a hop runs.
  std::string data;
  // This and sendPrivateHeaders are cleared once a redirect leaves the origin and stay cleared for
  // the rest of the send.
  bool sendCredentials = true;
  bool sendPrivateHeaders = true;
  // Redirects followed in the current send.
  int hops = 0;
  // Sent gates WinHttpReceiveResponse and received gates the reads and header queries.
  bool sent = false;
  bool received = false;
  bool added = false;  // the easy handle is in the multi handle
  // Set when the transfer ended, by success, failure or the redirect limit; Pump stops at it.
  bool done = false;
  DWORD failure = 0;  // why the transfer ended, when it failed
  // SendRequest reports a failure only when this is set; other failures wait for the later calls.
  bool failedBeforeConnect = false;
  // Header lines of the response being received, restarted at each status line.
  std::string currentHeaders;
  long currentStatus = 0;
  // Any header line arriving counts as the request having gone out, for Wait::Sent.
  bool headersSeen = false;
  bool redirecting = false;
  std::string redirectUrl;
  // The final response's headers are complete; body bytes that come before this are dropped.
  bool headersDone = false;
  std::string finalHeaders;
  // The unread bytes are body from readPosition on; OnBody drops the read prefix now and then.
  std::string body;
  std::size_t readPosition = 0;
  // Body bytes counted in this hop, checked against the drain and body limits.
  std::size_t bodyTotal = 0;
  bool paused = false;
  // The upload count OnProgress saw last; a change counts as activity.
  curl_off_t uploaded = 0;
  // The send and receive timeouts run from this moment.
  Clock::time_point lastActivity;

  // Takes the easy handle out of the multi handle before the members that own them are destroyed.
  ~Request() override { Detach(); }

  // Does nothing on a second call, because added guards it.
  void Detach() {
    if (added && multi && easy) curl_multi_remove_handle(multi.get(), easy.get());
    added = false;
  }
  // readPosition never passes body.size(), so this cannot wrap.
  std::size_t Unread() const { return body.size() - readPosition; }
};

// Ids start at 0x10 and step by 4, so no handle is null.
struct HandleTable {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<Object>> entries;
  std::uintptr_t next = 0x10;
};

// A function-local static, built on first use.
HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// The table holds one reference to the object until WinHttpCloseHandle removes it.
HINTERNET AddHandle(std::shared_ptr<Object> object) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::uintptr_t id = table.next;
  table.next += 4;  // never reused, so a stale handle stays stale
  table.entries.emplace(id, std::move(object));
  return reinterpret_cast<HINTERNET>(id);
}

// Answers a copy of the shared pointer, so the object outlives a close from another thread while
// this call uses it.
std::shared_ptr<Object> FindObject(HINTERNET handle) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.entries.end()) return nullptr;
  return it->second;
}

// Sets the last error itself on a missing handle or a wrong kind, so callers only return nullptr
// or FALSE.
template <typename T>
std::shared_ptr<T> Find(HINTERNET handle, Kind kind) {
  std::shared_ptr<Object> object = FindObject(handle);
  if (!object) {
    lastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (object->kind != kind) {
    lastError = ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// ---- the address

struct UrlParts {
  // Offsets and lengths into the address that WinHttpCrackUrl answers; a part that is absent keeps
  // start 0 and length 0.
  INTERNET_SCHEME scheme = 0;
  std::size_t schemeEnd = 0;
  std::size_t userStart = 0, userLength = 0;
  std::size_t passwordStart = 0, passwordLength = 0;
  std::size_t hostStart = 0, hostLength = 0;
  INTERNET_PORT port = 0;
  std::size_t pathStart = 0, pathLength = 0;
  std::size_t extraStart = 0, extraLength = 0;
};

DWORD ParseUrl(std::u16string_view url, UrlParts& parts) {
  std::size_t colon = url.find(u':');
  // An address with no colon, or one that starts with it, has no scheme.
  if (colon == std::u16string_view::npos || colon == 0) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  std::string scheme;
  for (char16_t c : url.substr(0, colon)) {
    if (c > 0x7F) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    scheme += static_cast<char>(c);
  }
  if (EqualsIgnoringCase(scheme, "http")) {
    parts.scheme = INTERNET_SCHEME_HTTP;
  } else if (EqualsIgnoringCase(scheme, "https")) {
    parts.scheme = INTERNET_SCHEME_HTTPS;
  } else {
    return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  parts.schemeEnd = colon;
  // The scheme must be followed by "//".
  if (url.substr(colon + 1, 2) != u"//") return ERROR_WINHTTP_INVALID_URL;
  std::size_t authorityStart = colon + 3;
  std::size_t authorityEnd = url.find_first_of(u"/?#", authorityStart);
  if (authorityEnd == std::u16string_view::npos) authorityEnd = url.size();
  std::u16string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);

  std::size_t hostStart = authorityStart;
  // The last '@' splits, so a user name may hold one.
  std::size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) {
    std::u16string_view userInfo = authority.substr(0, at);
    std::size_t split = userInfo.find(u':');
    parts.userStart = authorityStart;
    parts.userLength = split == std::u16string_view::npos ? userInfo.size() : split;
    if (split != std::u16string_view::npos) {
      parts.passwordStart = authorityStart + split + 1;
      parts.passwordLength = userInfo.size() - split - 1;
    }
    hostStart = authorityStart + at + 1;
  }
  std::u16string_view hostPort = url.substr(hostStart, authorityEnd - hostStart);
  std::size_t portColon = std::u16string_view::npos;
  // A bracketed IPv6 host keeps its inner colons; only a colon right after ']' starts the port.
  if (!hostPort.empty() && hostPort.front() == u'[') {
    std::size_t close = hostPort.find(u']');
    if (close == std::u16string_view::npos) return ERROR_WINHTTP_INVALID_URL;
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != u':') return ERROR_WINHTTP_INVALID_URL;
      portColon = close + 1;
    }
  } else {
    portColon = hostPort.find(u':');
  }
  std::size_t hostLength = portColon == std::u16string_view::npos ? hostPort.size() : portColon;
  if (hostLength == 0) return ERROR_WINHTTP_INVALID_URL;
  for (char16_t c : hostPort.substr(0, hostLength)) {
    if (c <= 0x20 || c == 0x7F || c == u'\\') return ERROR_WINHTTP_INVALID_URL;
  }
  parts.hostStart = hostStart;
  parts.hostLength = hostLength;
  parts.port = parts.scheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                     : INTERNET_DEFAULT_HTTP_PORT;
  if (portColon != std::u16string_view::npos && portColon + 1 < hostPort.size()) {
    std::u16string_view digits = hostPort.substr(portColon + 1);
    // At most five digits, so value cannot overflow before the 65535 check.
    if (digits.size() > 5) return ERROR_WINHTTP_INVALID_URL;
    unsigned value = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return ERROR_WINHTTP_INVALID_URL;
      value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    if (value > 65535) return ERROR_WINHTTP_INVALID_URL;
    parts.port = static_cast<INTERNET_PORT>(value);
  }
  // The path runs from the end of the authority to the first '?' or '#' and may be empty.
  std::size_t rest = authorityEnd;
  std::size_t extra = url.find_first_of(u"?#", rest);
  if (extra == std::u16string_view::npos) extra = url.size();
  parts.pathStart = rest;
  parts.pathLength = extra - rest;
  parts.extraStart = extra;
  parts.extraLength = url.size() - extra;
  return 0;
}

// Answers one part: a pointer into the address when none is given, else a copy.
DWORD AnswerPart(LPCWSTR url, std::size_t start, std::size_t length, LPWSTR& pointer, DWORD& size) {
  // A size of 0 means the part is not wanted. Given no buffer, it answers a pointer into the
  // address and the length without a terminator. Given one, it needs length plus one: a 5-unit
  // part in a size of 5 answers size 6 and ERROR_INSUFFICIENT_BUFFER.
  if (size == 0) return 0;
  if (pointer == nullptr) {
    pointer = const_cast<LPWSTR>(url + start);
    size = static_cast<DWORD>(length);
    return 0;
  }
  if (size <= length) {
    size = static_cast<DWORD>(length + 1);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::copy(url + start, url + start + length, pointer);
  pointer[length] = 0;
  size = static_cast<DWORD>(length);
  return 0;
}

// The object name as it goes into the address: UTF-8, with blanks, controls and bytes
// outside ASCII escaped.
std::string EscapeObjectName(std::u16string_view object) {
  // Example: "a b/ü" becomes "/a%20b/%C3%BC"; an empty name becomes "/". A leading '*' stays, so
  // "*" is kept as it is.
  static const char digits[] = "0123456789ABCDEF";
  std::string utf8 = ToUtf8(object);
  std::string out;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.empty() || (out.front() != '/' && out.front() != '*')) out.insert(out.begin(), '/');
  return out;
}

// ---- the proxy

// The proxy for a scheme from a list "[scheme=][http://]host[:port]", as "http://host:port".
std::string ProxyFor(const std::string& list, bool secure) {
  std::string chosen;
  bool chosenExact = false;
  std::size_t position = 0;
  while (position < list.size()) {
    std::size_t end = list.find_first_of("; \t", position);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(position, end - position);
    position = end + 1;
    if (entry.empty()) continue;
    std::size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      std::string scheme = entry.substr(0, equals);
      entry = entry.substr(equals + 1);
      if (!EqualsIgnoringCase(scheme, secure ? "https" : "http")) continue;
      if (!chosenExact) chosen = entry;
      chosenExact = true;
    } else if (chosen.empty()) {
      chosen = entry;
    }
  }
  if (chosen.empty()) return {};
  if (chosen.size() > 7 && EqualsIgnoringCase(chosen.substr(0, 7), "http://")) {
    chosen = chosen.substr(7);
  }
  // One blank, control, non-ASCII byte, '/' or '@' refuses the whole entry, and an empty answer
  // leaves the hop with no proxy.
  for (unsigned char c : chosen) {
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@') return {};
  }
  if (chosen.empty()) return {};
  // Only a last colon that no ']' follows is a port: "[::1]" gets ":80" and "[::1]:3128" keeps its
  // port.
  std::size_t colon = chosen.rfind(':');
  bool hasPort = colon != std::string::npos && chosen.find(']', colon) == std::string::npos;
  return "http://" + chosen + (hasPort ? "" : ":80");
}

// ---- the transfer

DWORD ErrorOf(CURLcode code) {
  // Used only when no callback has set a failure first; any code not listed reads as a connection
  // error.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case CURLE_URL_MALFORMAT:
      return ERROR_WINHTTP_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

// Decides whether the send and receive timeouts apply and whether a failure came before
// connecting; for https the TLS handshake must also be done.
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

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> OriginOf(const std::string& url) {
  curl::Url handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  Origin origin;
  for (auto [part, target] :
       {std::pair{CURLUPART_SCHEME, &origin.scheme}, std::pair{CURLUPART_HOST, &origin.host},
        std::pair{CURLUPART_PORT, &origin.port}}) {
    char* raw = nullptr;
    unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    // Any part curl cannot give makes the origin unknown, and FollowRedirect treats that as
    // leaving the origin.
    if (curl_url_get(handle.get(), part, &raw, flags) != CURLUE_OK) return std::nullopt;
    curl::Chars text(raw);
    *target = text.get();
  }
  for (char& c : origin.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : origin.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

// The absolute address the response's Location line leads to, or empty.
std::string RedirectTarget(const std::string& base, const std::string& headers) {
  std::string location;
  std::size_t position = 0;
  while (position < headers.size()) {
    std::size_t end = headers.find("\r\n", position);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + position, end - position);
    position = end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoringCase(line.substr(0, colon), "Location")) {
      continue;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    location = value;
    break;
  }
  if (location.empty()) return {};
  curl::Url url(curl_url());
  // CURLU_URLENCODE escapes blanks and other bytes in the Location value instead of refusing them.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return {};
  }
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK) return {};
  curl::Chars text(raw);
  return text.get();
}

// curl calls it once per header line, the status line and the final blank line included. Each
// status line starts a new response; at the blank line an interim 1xx is dropped, an allowed
// redirect is marked for FollowRedirect, and any other response becomes the final one.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  size_t length = size * count;
  request->lastActivity = Clock::now();
  request->headersSeen = true;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    request->currentHeaders.clear();
    request->currentStatus = 0;
    std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) {
      // Reads the three characters after the first blank: "HTTP/1.1 404 Not Found" gives 404, and
      // non-digits give 0.
      request->currentStatus =
          std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
    }
  }
  // Returning less than the length makes curl stop the transfer; the failure is set first so
  // EndHop keeps it over curl's code.
  if (request->currentHeaders.size() + line.size() + 2 > kWinHttpHeaderLimit) {
    request->failure = ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
    return 0;
  }
  request->currentHeaders.append(line);
  request->currentHeaders += "\r\n";
  if (!line.empty()) return length;

  // The empty line ends one response's headers.
  long status = request->currentStatus;
  if (status >= 100 && status < 200) {
    request->currentHeaders.clear();
    return length;
  }
  if (IsRedirectStatus(status) && !(request->disabledFeatures & WINHTTP_DISABLE_REDIRECTS)) {
    std::string next = RedirectTarget(request->url, request->currentHeaders);
    bool secureNow = request->url.starts_with("https:");
    // An https hop never leads to http; then the 3xx response itself becomes the final one.
    bool allowed = next.starts_with("https://") || (next.starts_with("http://") && !secureNow);
    if (!next.empty() && allowed) {
      request->redirecting = true;
      request->redirectUrl = next;
      request->currentHeaders.clear();
      return length;
    }
  }
  request->headersDone = true;
  request->finalHeaders = std::move(request->currentHeaders);
  request->currentHeaders.clear();
  return length;
}

// Receives body bytes: it drains a redirect's body, drops bytes from before the final headers, and
// otherwise buffers the bytes for the reads.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<Request*>(user);
  size_t length = size * count;
  request->lastActivity = Clock::now();
  if (request->redirecting) {
    // The body of a redirect is read and let go; one that never ends must not hold the call.
    if (length > kWinHttpDrainLimit - request->bodyTotal) {
      request->failure = ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
      return 0;
    }
    request->bodyTotal += length;
    return length;
  }
  if (!request->headersDone) return length;
  if (length > kWinHttpBodyLimit - request->bodyTotal) {
    request->failure = ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW;
    return 0;
  }
  // With the buffer full, curl is paused and delivers this same chunk again after a resume;
  // bodyTotal is not counted until then, so nothing is counted twice.
  if (request->Unread() >= kBufferedBodyLimit) {
    request->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Drops the read prefix once it is at least half the buffer: with 1000 bytes held and 600 read,
  // the 600 go and readPosition returns to 0.
  if (request->readPosition > 0 && request->readPosition >= request->body.size() / 2) {
    request->body.erase(0, request->readPosition);
    request->readPosition = 0;
  }
  request->body.append(data, length);
  request->bodyTotal += length;
  return length;
}

// Only the upload count is tracked; OnHeader and OnBody record download activity. Returning 0 lets
// the transfer go on.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* request = static_cast<Request*>(user);
  if (uploaded != request->uploaded) {
    request->uploaded = uploaded;
    request->lastActivity = Clock::now();
  }
  return 0;
}

bool HasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsIgnoringCase(line.substr(0, colon), name)) return true;
  }
  return false;
}

// Sets every option of the easy handle for one hop of the request.
bool Configure(Request& request) {
  CURL* easy = request.easy.get();
  const Connection& connection = *request.connection;
  const Session& session = *connection.session;
  // A reset forgets the handle's list of cookie files without freeing it, so the list is let
  // go of first; the cookies collected on earlier hops are carried over by hand.
  curl_slist* collected = nullptr;
  curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &collected);
  curl::List cookies(collected);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(easy);
  bool secure = request.url.starts_with("https:");

  std::vector<std::string> lines;
  for (const std::string& line : request.headers) {
    std::size_t colon = line.find(':');
    // Every stored line has a colon, since WinHttpAddRequestHeaders accepts none without one.
    std::string_view name(line.data(), colon);
    // After a hop to another origin, the caller's Authorization and Cookie lines stay behind.
    if (!request.sendPrivateHeaders &&
        (EqualsIgnoringCase(name, "Authorization") || EqualsIgnoringCase(name, "Cookie"))) {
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
  // An empty value stops curl's own line: here its form Content-Type for a POST, and Expect:
  // 100-continue on the next line.
  if (!HasHeader(request.headers, "Content-Type")) lines.push_back("Content-Type:");
  if (!HasHeader(request.headers, "Expect")) lines.push_back("Expect:");
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    // On a failed append the partial list is freed and StartHop reports out of memory.
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(list);
      return false;
    }
    list = grown;
  }
  // The request owns the list for the whole hop, since curl reads it while the transfer runs.
  request.headerList.reset(list);

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Only http and https may be used.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headerList.get());
  // The proxy's CONNECT response headers never reach OnHeader, so they cannot be taken for the
  // server's.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Redirects are followed by OnHeader and FollowRedirect instead, so the origin checks and method
  // changes apply.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  if (session.agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent->c_str());

  // HEAD sends no body. A body with any other verb goes out with its exact size, so zero bytes are
  // kept, and a verb other than POST overrides the method; an empty POST still sends a body of
  // length 0.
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

  // A named proxy gets an empty no-proxy list, so no host bypasses it. Default and automatic
  // access set nothing, leaving curl's own proxy choice, and no-proxy access sets an empty proxy,
  // which turns proxies off.
  if (session.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    std::string proxy = ProxyFor(session.proxyList, secure);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    if (!proxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!proxy.empty() && request.proxyCredentials) {
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyCredentials->first.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyCredentials->second.c_str());
    }
  } else if (session.accessType == WINHTTP_ACCESS_TYPE_NO_PROXY) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }
  // Basic authentication only, and never after the request has left its first origin.
  if (request.serverCredentials && request.sendCredentials) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.serverCredentials->first.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.serverCredentials->second.c_str());
  }

  // The security flags are kept but never loosen the check.
  curl::VerifyPeers(easy);
  // An empty cookie file turns on curl's cookie engine without reading a file; the cookies saved
  // above are then added back one line at a time.
  if (!(request.disabledFeatures & WINHTTP_DISABLE_COOKIES)) {
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    for (curl_slist* line = cookies.get(); line != nullptr; line = line->next) {
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, line->data);
    }
  }

  const Timeouts& t = request.timeouts;
  // The connect limit is resolve plus connect, and a 0 in either means no limit: SetTimeouts(5000,
  // 10000, ...) gives 15000 ms.
  long connectLimit = (t.resolve == 0 || t.connect == 0) ? 0 : t.resolve + t.connect;
  // curl's 0 would be its own default; a limit it never reaches stands for none.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectLimit == 0 ? 0x7FFFFFFFL : connectLimit);

  // The callbacks get a raw pointer to the request; the API call that pumps holds it through a
  // shared pointer while the transfer runs.
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &request);
  return true;
}

// Starts the current hop: a fresh response on the request's easy handle.
bool StartHop(Request& request) {
  request.Detach();
  request.currentHeaders.clear();
  request.currentStatus = 0;
  request.headersSeen = false;
  request.redirecting = false;
  request.headersDone = false;
  request.finalHeaders.clear();
  request.body.clear();
  request.readPosition = 0;
  request.bodyTotal = 0;
  request.paused = false;
  request.done = false;
  request.failure = 0;
  request.failedBeforeConnect = false;
  request.uploaded = 0;
  request.lastActivity = Clock::now();
  if (!Configure(request)) {
    request.done = true;
    request.failure = ERROR_NOT_ENOUGH_MEMORY;
    request.failedBeforeConnect = true;
    return false;
  }
  if (curl_multi_add_handle(request.multi.get(), request.easy.get()) != CURLM_OK) {
    request.done = true;
    request.failure = ERROR_WINHTTP_INTERNAL_ERROR;
    request.failedBeforeConnect = true;
    return false;
  }
  request.added = true;
  return true;
}

// Follows the redirect the ended hop asked for.
void FollowRedirect(Request& request) {
  if (++request.hops > kMaxRedirects) {
    request.done = true;
    request.failure = ERROR_WINHTTP_REDIRECT_FAILED;
    return;
  }
  std::optional<Origin> from = OriginOf(request.url);
  std::optional<Origin> to = OriginOf(request.redirectUrl);
  // A different or unknown origin drops the credentials and private headers for the rest of the
  // send.
  if (!from || !to || !(*from == *to)) {
    request.sendCredentials = false;
    request.sendPrivateHeaders = false;
  }
  long status = request.currentStatus;
  // 303 becomes GET for any method but HEAD, and 301 and 302 only for POST; the body goes with it.
  // 307 and 308 keep the method and body, so a PUT after 307 is resent as PUT.
  if ((status == 303 && request.method != "HEAD") ||
      ((status == 301 || status == 302) && request.method == "POST")) {
    request.method = "GET";
    request.data.clear();
  }
  request.url = request.redirectUrl;
  // A failed start shows through done and failure, which Pump sees.
  StartHop(request);
}

// Connected is read before the handle leaves the multi handle.
void EndHop(Request& request, CURLcode result) {
  bool connected = Connected(request);
  request.Detach();
  if (result == CURLE_OK && request.redirecting) {
    FollowRedirect(request);
    return;
  }
  request.done = true;
  if (result == CURLE_OK) {
    // A transfer that ended well but never reached final headers counts as a bad server response.
    if (!request.headersDone) request.failure = ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    return;
  }
  // A failure set by a callback, such as header overflow, wins over curl's result code.
  if (request.failure == 0) request.failure = ErrorOf(result);
  request.failedBeforeConnect = !connected;
}

// SendRequest waits for Sent, ReceiveResponse for Headers and the read calls for Body.
enum class Wait { Sent, Headers, Body };

// Sent holds once any header arrived, or once the connection stands and curl has uploaded the
// whole body; Body holds while unread bytes exist.
bool Reached(Request& request, Wait wait) {
  switch (wait) {
    case Wait::Sent: {
      if (request.headersSeen) return true;
      if (!Connected(request)) return false;
      curl_off_t uploaded = 0;
      curl_easy_getinfo(request.easy.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
      return static_cast<std::size_t>(uploaded) >= request.data.size();
    }
    case Wait::Headers:
      return request.headersDone;
    case Wait::Body:
      return request.Unread() > 0;
  }
  return true;
}

// Drives the transfer until it reaches the state or ends. The receive time-out counts once
// the connection stands, from the latest bytes that arrived.
void Pump(Request& request, Wait wait) {
  while (!request.done && !Reached(request, wait)) {
    int running = 0;
    if (curl_multi_perform(request.multi.get(), &running) != CURLM_OK) {
      request.Detach();
      request.done = true;
      request.failure = ERROR_WINHTTP_INTERNAL_ERROR;
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(request.multi.get(), &queued)) {
      // Only the current easy handle's end matters; the break leaves any further messages for the
      // next round.
      if (message->msg == CURLMSG_DONE && message->easy_handle == request.easy.get()) {
        EndHop(request, message->data.result);
        break;
      }
    }
    if (request.done || Reached(request, wait)) break;
    // The send time-out while the data goes out, the receive time-out after it.
    bool sending = request.uploaded < static_cast<curl_off_t>(request.data.size());
    long limit = sending ? request.timeouts.send : request.timeouts.receive;
    // No timeout before the connection stands, where curl's connect limit applies instead, nor
    // while paused, which waits on the caller's reads.
    if (limit > 0 && Connected(request) && !request.paused &&
        Clock::now() - request.lastActivity > std::chrono::milliseconds(limit)) {
      request.Detach();
      request.done = true;
      request.failure = ERROR_WINHTTP_TIMEOUT;
      request.failedBeforeConnect = false;
      return;
    }
    // Sleeps until socket activity or 50 ms pass, so the timeout is checked at least that often.
    curl_multi_poll(request.multi.get(), nullptr, 0, 50, nullptr);
  }
}

// Resumes only once the unread bytes fall below the limit and the handle is still attached; it
// resets lastActivity so the paused time is not counted.
void Resume(Request& request) {
  if (request.paused && request.Unread() < kBufferedBodyLimit && request.added) {
    request.paused = false;
    request.lastActivity = Clock::now();
    curl_easy_pause(request.easy.get(), CURLPAUSE_CONT);
  }
}

}  // namespace

// Always TRUE.
BOOL WinHttpCheckPlatform() { return TRUE; }

// A length of 0 means the text ends at its terminator, and only flags 0 are accepted. Every part
// is answered even when one buffer is too small; the last error found is reported, and the scheme
// and port are set either way.
BOOL WinHttpCrackUrl(LPCWSTR pwszUrl, DWORD dwUrlLength, DWORD dwFlags,
                     URL_COMPONENTS* lpUrlComponents) {
  if (pwszUrl == nullptr || lpUrlComponents == nullptr ||
      lpUrlComponents->dwStructSize != sizeof(URL_COMPONENTS) || dwFlags != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::u16string_view url =
      dwUrlLength == 0 ? WideView(pwszUrl) : std::u16string_view(pwszUrl, dwUrlLength);
  UrlParts parts;
  if (DWORD error = ParseUrl(url, parts)) return Fail(error);
  URL_COMPONENTS& c = *lpUrlComponents;
  DWORD error = 0;
  auto answer = [&](std::size_t start, std::size_t length, LPWSTR& pointer, DWORD& size) {
    DWORD e = AnswerPart(pwszUrl, start, length, pointer, size);
    if (e != 0) error = e;
  };
  answer(0, parts.schemeEnd, c.lpszScheme, c.dwSchemeLength);
  answer(parts.hostStart, parts.hostLength, c.lpszHostName, c.dwHostNameLength);
  answer(parts.userStart, parts.userLength, c.lpszUserName, c.dwUserNameLength);
  answer(parts.passwordStart, parts.passwordLength, c.lpszPassword, c.dwPasswordLength);
  answer(parts.pathStart, parts.pathLength, c.lpszUrlPath, c.dwUrlPathLength);
  answer(parts.extraStart, parts.extraLength, c.lpszExtraInfo, c.dwExtraInfoLength);
  c.nScheme = parts.scheme;
  c.nPort = parts.port;
  if (error != 0) return Fail(error);
  return TRUE;
}

// A proxy bypass list is not supported and must be absent or empty; a named proxy needs a list,
// and the agent and list are kept as code page 936 bytes.
HINTERNET WinHttpOpen(LPCWSTR pszAgentW, DWORD dwAccessType, LPCWSTR pszProxyW,
                      LPCWSTR pszProxyBypassW, DWORD dwFlags) {
  if (dwFlags != 0) return FailHandle(ERROR_INVALID_PARAMETER);
  if (!WideView(pszProxyBypassW).empty()) return FailHandle(ERROR_INVALID_PARAMETER);
  auto session = std::make_shared<Session>();
  switch (dwAccessType) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
    case WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY:
    case WINHTTP_ACCESS_TYPE_NO_PROXY:
      break;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY:
      if (WideView(pszProxyW).empty()) return FailHandle(ERROR_INVALID_PARAMETER);
      session->proxyList = ToAnsi(WideView(pszProxyW));
      break;
    default:
      return FailHandle(ERROR_INVALID_PARAMETER);
  }
  session->accessType = dwAccessType;
  if (pszAgentW != nullptr) session->agent = ToAnsi(WideView(pszAgentW));
  InitialiseCurlOnce();
  return AddHandle(std::move(session));
}

// Any kind of handle takes it. -1 and 0 both mean no limit and values below -1 are refused: (-1,
// 0, 5000, 5000) gives no resolve or connect limit and 5-second send and receive limits.
BOOL WinHttpSetTimeouts(HINTERNET hInternet, int nResolveTimeout, int nConnectTimeout,
                        int nSendTimeout, int nReceiveTimeout) {
  std::shared_ptr<Object> object = FindObject(hInternet);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  for (int value : {nResolveTimeout, nConnectTimeout, nSendTimeout, nReceiveTimeout}) {
    if (value < -1) return Fail(ERROR_INVALID_PARAMETER);
  }
  auto limit = [](int value) { return value <= 0 ? 0L : static_cast<long>(value); };
  object->timeouts = {limit(nResolveTimeout), limit(nConnectTimeout), limit(nSendTimeout),
                      limit(nReceiveTimeout)};
  return TRUE;
}

// The name must be non-empty, with no blanks, controls, '/', '\\', '@', '?' or '#'. An unbracketed
// name with a colon gets brackets: "::1" becomes "[::1]".
HINTERNET WinHttpConnect(HINTERNET hSession, LPCWSTR pswzServerName, INTERNET_PORT nServerPort,
                         DWORD dwReserved) {
  std::shared_ptr<Session> session = Find<Session>(hSession, Kind::Session);
  if (!session) return nullptr;
  std::u16string_view name = WideView(pswzServerName);
  if (name.empty() || dwReserved != 0) return FailHandle(ERROR_INVALID_PARAMETER);
  for (char16_t c : name) {
    if (c <= 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u'@' || c == u'?' || c == u'#') {
      return FailHandle(ERROR_WINHTTP_INVALID_URL);
    }
  }
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  connection->timeouts = session->timeouts;
  connection->host = ToUtf8(name);
  if (connection->host.find(':') != std::string::npos && connection->host.front() != '[') {
    connection->host = "[" + connection->host + "]";
  }
  connection->port = nServerPort;
  return AddHandle(std::move(connection));
}

// A null verb means GET, and the verb must be token bytes; only WINHTTP_FLAG_SECURE is accepted,
// and the unnamed parameters are ignored.
HINTERNET WinHttpOpenRequest(HINTERNET hConnect, LPCWSTR pwszVerb, LPCWSTR pwszObjectName, LPCWSTR,
                             LPCWSTR, LPCWSTR*, DWORD dwFlags) {
  std::shared_ptr<Connection> connection = Find<Connection>(hConnect, Kind::Connection);
  if (!connection) return nullptr;
  std::string verb = pwszVerb == nullptr ? "GET" : ToAnsi(WideView(pwszVerb));
  if (verb.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
  for (unsigned char c : verb) {
    if (!IsTokenByte(c)) return FailHandle(ERROR_INVALID_PARAMETER);
  }
  if ((dwFlags & ~WINHTTP_FLAG_SECURE) != 0) return FailHandle(ERROR_INVALID_PARAMETER);
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->timeouts = connection->timeouts;
  request->verb = verb;
  // The name is escaped once here, and each send reuses it.
  request->object = EscapeObjectName(WideView(pwszObjectName));
  request->secure = (dwFlags & WINHTTP_FLAG_SECURE) != 0;
  return AddHandle(std::move(request));
}

// Basic only, with a user required; a null password reads as empty, and a later call replaces the
// pair for the same target.
BOOL WinHttpSetCredentials(HINTERNET hRequest, DWORD AuthTargets, DWORD AuthScheme,
                           LPCWSTR pwszUserName, LPCWSTR pwszPassword, LPVOID pAuthParams) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (AuthScheme != WINHTTP_AUTH_SCHEME_BASIC || pwszUserName == nullptr ||
      pAuthParams != nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::pair<std::string, std::string> credentials{ToAnsi(WideView(pwszUserName)),
                                                  ToAnsi(WideView(pwszPassword))};
  if (AuthTargets == WINHTTP_AUTH_TARGET_SERVER) {
    request->serverCredentials = std::move(credentials);
  } else if (AuthTargets == WINHTTP_AUTH_TARGET_PROXY) {
    request->proxyCredentials = std::move(credentials);
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return TRUE;
}

// Only the two options, only on request handles, each with a DWORD buffer. Security flags must be
// known bits and replace the old value; disable bits add to it.
BOOL WinHttpSetOption(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
  std::shared_ptr<Object> object = FindObject(hInternet);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  if (dwOption != WINHTTP_OPTION_SECURITY_FLAGS && dwOption != WINHTTP_OPTION_DISABLE_FEATURE) {
    return Fail(ERROR_WINHTTP_INVALID_OPTION);
  }
  if (object->kind != Kind::Request) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
  if (lpBuffer == nullptr || dwBufferLength != sizeof(DWORD)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  DWORD value = 0;
  std::memcpy(&value, lpBuffer, sizeof value);
  auto& request = static_cast<Request&>(*object);
  if (dwOption == WINHTTP_OPTION_SECURITY_FLAGS) {
    constexpr DWORD known =
        SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
        SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    if ((value & ~known) != 0) return Fail(ERROR_INVALID_PARAMETER);
    request.securityFlags = value;
  } else {
    if ((value & ~(WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS)) != 0) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    request.disabledFeatures |= value;
  }
  return TRUE;
}

// Length -1 means the text ends at its terminator. The text is split on CRLF and empty lines are
// skipped; each line needs a token name before a colon. Any bad line refuses the whole call, so
// none of its lines are added.
BOOL WinHttpAddRequestHeaders(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                              DWORD dwModifiers) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpszHeaders == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string_view wide = dwHeadersLength == static_cast<DWORD>(-1)
                                 ? WideView(lpszHeaders)
                                 : std::u16string_view(lpszHeaders, dwHeadersLength);
  if (wide.empty()) return Fail(ERROR_INVALID_PARAMETER);
  std::string text = ToAnsi(wide);
  std::vector<std::string> lines;
  std::size_t position = 0;
  // The <= also takes a last line that has no CRLF; end + 2 then steps past the end and stops the
  // loop.
  while (position <= text.size()) {
    std::size_t end = text.find("\r\n", position);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(position, end - position);
    position = end + 2;
    if (line.empty()) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return Fail(ERROR_WINHTTP_INVALID_HEADER);
    for (std::size_t i = 0; i < colon; ++i) {
      if (!IsTokenByte(static_cast<unsigned char>(line[i]))) {
        return Fail(ERROR_WINHTTP_INVALID_HEADER);
      }
    }
    // A lone CR or LF, or a zero byte, left inside a line refuses it.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Fail(ERROR_WINHTTP_INVALID_HEADER);
    }
    lines.push_back(std::move(line));
  }
  // With REPLACE, every stored line that shares a name with a new line goes before the new lines
  // are added; without it, lines with the same name pile up.
  if (dwModifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
    for (const std::string& line : lines) {
      std::string_view name(line.data(), line.find(':'));
      std::erase_if(request->headers, [&](const std::string& old) {
        std::size_t colon = old.find(':');
        return EqualsIgnoringCase(std::string_view(old.data(), colon), name);
      });
    }
  }
  request->headers.insert(request->headers.end(), lines.begin(), lines.end());
  return TRUE;
}

// The total must equal the optional length, since no body is written later. Extra headers are
// added to the request for good. It resets the send state, starts the first hop and pumps until
// the request is out; later failures surface in ReceiveResponse or the reads.
BOOL WinHttpSendRequest(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                        LPVOID lpOptional, DWORD dwOptionalLength, DWORD dwTotalLength, DWORD_PTR) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (dwTotalLength != dwOptionalLength || (dwOptionalLength > 0 && lpOptional == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (lpszHeaders != nullptr && dwHeadersLength != 0 &&
      !WinHttpAddRequestHeaders(hRequest, lpszHeaders, dwHeadersLength, WINHTTP_ADDREQ_FLAG_ADD)) {
    return FALSE;
  }
  if (!request->multi) request->multi.reset(curl_multi_init());
  if (!request->easy) request->easy.reset(curl_easy_init());
  if (!request->multi || !request->easy) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  const Connection& connection = *request->connection;
  // Example: the default port on a secure request gives 443.
  INTERNET_PORT port =
      connection.port != INTERNET_DEFAULT_PORT
          ? connection.port
          : (request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  request->url = std::string(request->secure ? "https://" : "http://") + connection.host + ":" +
                 std::to_string(port) + request->object;
  request->method = request->verb;
  const auto* bytes = static_cast<const char*>(lpOptional);
  // The body is copied, so the caller's buffer need not outlive the call.
  request->data.assign(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : dwOptionalLength);
  request->hops = 0;
  request->sendCredentials = true;
  request->sendPrivateHeaders = true;
  request->sent = false;
  request->received = false;
  StartHop(*request);
  Pump(*request, Wait::Sent);
  if (request->done && request->failure != 0 && request->failedBeforeConnect) {
    return Fail(request->failure);
  }
  request->sent = true;
  return TRUE;
}

// Needs a send first, and pumps through interim responses and redirects until the final headers
// arrive.
BOOL WinHttpReceiveResponse(HINTERNET hRequest, LPVOID lpReserved) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpReserved != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!request->sent) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  Pump(*request, Wait::Headers);
  if (!request->headersDone) {
    return Fail(request->failure != 0 ? request->failure : ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  }
  request->received = true;
  return TRUE;
}

// Resumes a paused transfer and pumps until bytes are unread or the transfer ends. TRUE with 0
// means the body ended without error, and the count is capped at 0x7FFFFFFF.
BOOL WinHttpQueryDataAvailable(HINTERNET hRequest, LPDWORD lpdwNumberOfBytesAvailable) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (!request->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  Resume(*request);
  Pump(*request, Wait::Body);
  std::size_t unread = request->Unread();
  if (unread == 0 && request->done && request->failure != 0) return Fail(request->failure);
  if (lpdwNumberOfBytesAvailable != nullptr) {
    *lpdwNumberOfBytesAvailable = static_cast<DWORD>(std::min<std::size_t>(unread, 0x7FFFFFFF));
  }
  return TRUE;
}

// Copies up to the requested count from the buffered body; TRUE with 0 bytes read means the body
// ended. The resume after copying lets a paused transfer go on once the buffer drops below the
// limit.
BOOL WinHttpReadData(HINTERNET hRequest, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                     LPDWORD lpdwNumberOfBytesRead) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpdwNumberOfBytesRead == nullptr || (lpBuffer == nullptr && dwNumberOfBytesToRead > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *lpdwNumberOfBytesRead = 0;
  if (!request->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (dwNumberOfBytesToRead == 0) return TRUE;
  Resume(*request);
  Pump(*request, Wait::Body);
  std::size_t count = std::min<std::size_t>(request->Unread(), dwNumberOfBytesToRead);
  if (count == 0 && request->done && request->failure != 0) return Fail(request->failure);
  std::memcpy(lpBuffer, request->body.data() + request->readPosition, count);
  request->readPosition += count;
  *lpdwNumberOfBytesRead = static_cast<DWORD>(count);
  Resume(*request);
  return TRUE;
}

// Only the raw levels, with no header name. RAW_HEADERS turns each CRLF into a zero, so the blank
// line at the end gives two zeros. Sizes are in bytes: "HTTP/1.1 200 OK\r\n\r\n" is 19 units and
// needs 40 bytes with the terminator, while the size answered on success leaves the terminator
// out.
BOOL WinHttpQueryHeaders(HINTERNET hRequest, DWORD dwInfoLevel, LPCWSTR pwszName, LPVOID lpBuffer,
                         LPDWORD lpdwBufferLength, LPDWORD) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpdwBufferLength == nullptr || pwszName != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwInfoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF && dwInfoLevel != WINHTTP_QUERY_RAW_HEADERS) {
    return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
  }
  if (!request->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  std::u16string wide = AnsiToUtf16(request->finalHeaders);
  if (dwInfoLevel == WINHTTP_QUERY_RAW_HEADERS) {
    std::u16string lines;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      if (wide[i] == u'\r' && i + 1 < wide.size() && wide[i + 1] == u'\n') {
        lines += u'\0';
        ++i;
      } else {
        lines += wide[i];
      }
    }
    wide = std::move(lines);
  }
  std::size_t needed = (wide.size() + 1) * sizeof(char16_t);
  if (lpBuffer == nullptr || *lpdwBufferLength < needed) {
    *lpdwBufferLength = static_cast<DWORD>(needed);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* out = static_cast<char16_t*>(lpBuffer);
  std::copy(wide.begin(), wide.end(), out);
  out[wide.size()] = 0;
  *lpdwBufferLength = static_cast<DWORD>(wide.size() * sizeof(char16_t));
  return TRUE;
}

// Removes the table's reference; a session or connection lives on while a child holds it, and a
// request's destructor detaches its easy handle.
BOOL WinHttpCloseHandle(HINTERNET hInternet) {
  std::shared_ptr<Object> object;
  {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hInternet));
    if (it == table.entries.end()) return Fail(ERROR_INVALID_HANDLE);
    object = std::move(it->second);
    table.entries.erase(it);
  }
  // The object goes here, outside the table's lock, unless a child still holds it.
  return TRUE;
}

// The calling thread's last failure.
DWORD WinHttpGetLastError() { return lastError; }
