// The calls of the WinHTTP layer: each checks its handle and arguments, keeps what it is
// given on its object, and leaves the network to the transfer.

#include <algorithm>
#include <cstring>

#include "platform/win32/CodePage.h"
#include "platform/win32/WinHttpObjects.h"

using namespace winhttp;

BOOL WinHttpCheckPlatform() { return TRUE; }

HINTERNET WinHttpOpen(LPCWSTR pszAgentW, DWORD dwAccessType, LPCWSTR pszProxyW,
                      LPCWSTR pszProxyBypassW, DWORD dwFlags) {
  // Only a null or empty bypass list passes.
  if (dwFlags != 0) return FailHandle(ERROR_INVALID_PARAMETER);
  if (!WideView(pszProxyBypassW).empty()) return FailHandle(ERROR_INVALID_PARAMETER);
  auto session = std::make_shared<Session>();
  // Only a named proxy keeps its list, converted to code page bytes. The default and automatic
  // types keep none, just like no proxy.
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
  curl::Start();
  return AddHandle(std::move(session));
}

BOOL WinHttpSetTimeouts(HINTERNET hInternet, int nResolveTimeout, int nConnectTimeout,
                        int nSendTimeout, int nReceiveTimeout) {
  std::shared_ptr<Object> object = FindObject(hInternet);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  // -1 is the only negative value allowed. Both 0 and -1 are stored as 0, which Timeouts treats as
  // no limit.
  for (int value : {nResolveTimeout, nConnectTimeout, nSendTimeout, nReceiveTimeout}) {
    if (value < -1) return Fail(ERROR_INVALID_PARAMETER);
  }
  auto limit = [](int value) { return value <= 0 ? 0L : static_cast<long>(value); };
  // Any kind of handle takes the time-outs. Connections and requests copy them from their parent
  // when they are made, so a change reaches only those made afterwards.
  object->timeouts = {limit(nResolveTimeout), limit(nConnectTimeout), limit(nSendTimeout),
                      limit(nReceiveTimeout)};
  return TRUE;
}

HINTERNET WinHttpConnect(HINTERNET hSession, LPCWSTR pswzServerName, INTERNET_PORT nServerPort,
                         DWORD dwReserved) {
  // Find has already set the error code for an unknown handle or a handle of the wrong kind.
  std::shared_ptr<Session> session = Find<Session>(hSession, Kind::Session);
  if (!session) return nullptr;
  std::u16string_view name = WideView(pswzServerName);
  if (name.empty() || dwReserved != 0) return FailHandle(ERROR_INVALID_PARAMETER);
  // Characters that would end or split the host inside an address are refused, as are blanks and
  // controls.
  for (char16_t c : name) {
    if (c <= 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u'@' || c == u'?' || c == u'#') {
      return FailHandle(ERROR_WINHTTP_INVALID_URL);
    }
  }
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  connection->timeouts = session->timeouts;
  connection->host = ToUtf8(name);
  // A name holding a colon and not already bracketed is wrapped, so "::1" becomes "[::1]".
  if (connection->host.find(':') != std::string::npos && connection->host.front() != '[') {
    connection->host = "[" + connection->host + "]";
  }
  connection->port = nServerPort;
  return AddHandle(std::move(connection));
}

HINTERNET WinHttpOpenRequest(HINTERNET hConnect, LPCWSTR pwszVerb, LPCWSTR pwszObjectName, LPCWSTR,
                             LPCWSTR, LPCWSTR*, DWORD dwFlags) {
  std::shared_ptr<Connection> connection = Find<Connection>(hConnect, Kind::Connection);
  if (!connection) return nullptr;
  // After conversion the verb must be all token bytes. Characters outside ASCII become bytes of
  // 0x80 or above and are refused.
  std::string verb = pwszVerb == nullptr ? "GET" : ToAnsi(WideView(pwszVerb));
  if (verb.empty()) return FailHandle(ERROR_INVALID_PARAMETER);
  for (unsigned char c : verb) {
    if (!IsTokenByte(c)) return FailHandle(ERROR_INVALID_PARAMETER);
  }
  // WINHTTP_FLAG_SECURE is the only flag accepted.
  if ((dwFlags & ~WINHTTP_FLAG_SECURE) != 0) return FailHandle(ERROR_INVALID_PARAMETER);
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->timeouts = connection->timeouts;
  request->verb = verb;
  request->object = EscapeObjectName(WideView(pwszObjectName));
  request->secure = (dwFlags & WINHTTP_FLAG_SECURE) != 0;
  return AddHandle(std::move(request));
}

BOOL WinHttpSetCredentials(HINTERNET hRequest, DWORD AuthTargets, DWORD AuthScheme,
                           LPCWSTR pwszUserName, LPCWSTR pwszPassword, LPVOID pAuthParams) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (AuthScheme != WINHTTP_AUTH_SCHEME_BASIC || pwszUserName == nullptr ||
      pAuthParams != nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // A null password becomes an empty one. Setting the same target again replaces the earlier pair.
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

BOOL WinHttpSetOption(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
  std::shared_ptr<Object> object = FindObject(hInternet);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  // The option is checked first, then the handle's kind, then the buffer. So an unknown option on
  // a session fails as an invalid option, not as the wrong handle type.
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
    // Known flags are taken and kept nowhere: every transfer verifies its peer (curl::Prepare),
    // so no flag can make it ignore a certificate error.
    if ((value & ~known) != 0) return Fail(ERROR_INVALID_PARAMETER);
  } else {
    if ((value & ~(WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS)) != 0) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    // Disabled features accumulate over calls; no call here clears a bit.
    request.disabledFeatures |= value;
  }
  return TRUE;
}

BOOL WinHttpAddRequestHeaders(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                              DWORD dwModifiers) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpszHeaders == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // A length of -1 reads up to the terminator. An empty text fails, as no header would be added.
  std::u16string_view wide = dwHeadersLength == static_cast<DWORD>(-1)
                                 ? WideView(lpszHeaders)
                                 : std::u16string_view(lpszHeaders, dwHeadersLength);
  if (wide.empty()) return Fail(ERROR_INVALID_PARAMETER);
  std::string text = ToAnsi(wide);
  std::vector<std::string> lines;
  std::size_t position = 0;
  // The loop runs once past the last CR LF, and the empty piece there is skipped. For example, "A:
  // 1\r\n" (6 bytes) yields "A: 1", then an empty line at position 6, then ends at position 8.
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
    // A CR, LF or zero byte left inside a line means a lone line break or an embedded terminator.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Fail(ERROR_WINHTTP_INVALID_HEADER);
    }
    lines.push_back(std::move(line));
  }
  // Each line has been checked before any change, so a failing call adds nothing. With REPLACE,
  // every earlier line whose name matches a new one, ignoring ASCII case, is removed.
  if (dwModifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
    for (const std::string& line : lines) {
      std::string_view name(line.data(), line.find(':'));
      std::erase_if(request->headers, [&](const std::string& old) {
        std::size_t colon = old.find(':');
        return EqualsIgnoringAsciiCase(std::string_view(old.data(), colon), name);
      });
    }
  }
  // Without REPLACE the lines are always appended; WINHTTP_ADDREQ_FLAG_ADD changes nothing, and a
  // repeated name is sent twice.
  request->headers.insert(request->headers.end(), lines.begin(), lines.end());
  return TRUE;
}

BOOL WinHttpSendRequest(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                        LPVOID lpOptional, DWORD dwOptionalLength, DWORD dwTotalLength, DWORD_PTR) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  // All data must come with this call: a total length larger than the optional data is refused.
  if (dwTotalLength != dwOptionalLength || (dwOptionalLength > 0 && lpOptional == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // If adding the headers fails, the request keeps its earlier sent and received state.
  if (lpszHeaders != nullptr && dwHeadersLength != 0 &&
      !WinHttpAddRequestHeaders(hRequest, lpszHeaders, dwHeadersLength, WINHTTP_ADDREQ_FLAG_ADD)) {
    return FALSE;
  }
  // The flags are cleared before the send, so a failed resend leaves the handle unable to receive
  // or read until a send succeeds.
  request->sent = false;
  request->received = false;
  const auto* bytes = static_cast<const char*>(lpOptional);
  // The data is copied into the request, so the caller's buffer is not used after this call.
  request->data.assign(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : dwOptionalLength);
  if (!winhttp::Send(*request)) return FALSE;
  request->sent = true;
  return TRUE;
}

BOOL WinHttpReceiveResponse(HINTERNET hRequest, LPVOID lpReserved) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpReserved != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!request->sent) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  Pump(*request, Wait::Headers);
  // Without a final head, the hop's failure code is reported. If the transfer ended with none, the
  // response counts as invalid.
  if (!request->hop.headersDone) {
    return Fail(request->hop.failure != 0 ? request->hop.failure
                                          : ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  }
  request->received = true;
  return TRUE;
}

BOOL WinHttpQueryDataAvailable(HINTERNET hRequest, LPDWORD lpdwNumberOfBytesAvailable) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  // Reading the body requires a successful WinHttpReceiveResponse since the latest send.
  if (!request->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // A transfer held for the caller must be resumed before pumping, or it could not bring more
  // data.
  Resume(*request);
  Pump(*request, Wait::Body);
  const Hop& hop = request->hop;
  std::size_t unread = hop.Unread();
  // A failure surfaces only once every byte already received has been read. Until then the unread
  // bytes are answered.
  if (unread == 0 && hop.done && hop.failure != 0) return Fail(hop.failure);
  // The count is capped at 0x7FFFFFFF.
  if (lpdwNumberOfBytesAvailable != nullptr) {
    *lpdwNumberOfBytesAvailable = static_cast<DWORD>(std::min<std::size_t>(unread, 0x7FFFFFFF));
  }
  return TRUE;
}

BOOL WinHttpReadData(HINTERNET hRequest, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                     LPDWORD lpdwNumberOfBytesRead) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpdwNumberOfBytesRead == nullptr || (lpBuffer == nullptr && dwNumberOfBytesToRead > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *lpdwNumberOfBytesRead = 0;
  if (!request->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // A zero-byte read succeeds without driving the transfer.
  if (dwNumberOfBytesToRead == 0) return TRUE;
  Resume(*request);
  Pump(*request, Wait::Body);
  Hop& hop = request->hop;
  // Copies from the unread part. For example, with 10 bytes unread and 4 asked, 4 are copied and
  // readPosition moves on by 4, leaving 6.
  std::size_t count = std::min<std::size_t>(hop.Unread(), dwNumberOfBytesToRead);
  if (count == 0 && hop.done && hop.failure != 0) return Fail(hop.failure);
  std::memcpy(lpBuffer, hop.body.data() + hop.readPosition, count);
  hop.readPosition += count;
  *lpdwNumberOfBytesRead = static_cast<DWORD>(count);
  // Reading freed room in the kept body, so a transfer held for the caller may go on.
  Resume(*request);
  return TRUE;
}

BOOL WinHttpQueryHeaders(HINTERNET hRequest, DWORD dwInfoLevel, LPCWSTR pwszName, LPVOID lpBuffer,
                         LPDWORD lpdwBufferLength, LPDWORD) {
  std::shared_ptr<Request> request = Find<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (lpdwBufferLength == nullptr || pwszName != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Only the two raw forms are answered; any other level fails as a header not found.
  if (dwInfoLevel != WINHTTP_QUERY_RAW_HEADERS_CRLF && dwInfoLevel != WINHTTP_QUERY_RAW_HEADERS) {
    return Fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
  }
  if (!request->received) return Fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // The final head is kept as code page bytes and turned into UTF-16 here.
  std::u16string wide = AnsiToUtf16(request->hop.finalHeaders);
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
  // The needed size includes the terminator. For example, 20 units need 42 bytes, and success
  // answers 40.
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
