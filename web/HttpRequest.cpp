#include "web/HttpRequest.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame/Program.h"
#include "platform/frame/TextBetween.h"
#include "platform/win32/Com.h"
#include "platform/win32/WinHttp.h"
#include "web/ComInitialize.h"
#include "web/CookieMerge.h"
#include "web/HeaderText.h"
#include "web/MarkerText.h"
#include "web/RegexMatcher.h"
#include "web/TextList.h"
#include "web/WideText.h"

namespace web {
namespace {

struct InternetCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

const char* VerbOf(std::int32_t methodIndex) {
  static const char* const verbs[] = {"GET",     "POST",   "HEAD",  "PUT",
                                      "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  if (methodIndex < 0 || methodIndex > 7) return verbs[0];
  return verbs[methodIndex];
}

struct DefaultHeader {
  const char* marker;
  const char* line;
  bool postOnly;
};

const DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)", false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
};

// A text as WinHTTP takes it: UTF-16 code units, converted by AnsiToWideBytes.
std::u16string Wide(const frame::Text& text) {
  frame::Bytes bytes = AnsiToWideBytes(text, true);
  std::u16string wide(bytes.size() / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

// `count` code units at `units` as a byte buffer.
frame::Bytes UnitBytes(const char16_t* units, DWORD count) {
  frame::Bytes bytes(static_cast<std::size_t>(count) * 2);
  if (count > 0) std::memcpy(bytes.data(), units, bytes.size());
  return bytes;
}

bool StartsWithIgnoringCase(const frame::Text& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return frame::FindText(text.substr(0, prefix.size()), prefix, 1, true) == 1;
}

frame::Text BuildHeaderText(std::int32_t methodIndex, const frame::Text& extraHeaders,
                            const frame::Text& sendCookies, bool defaultHeaders,
                            bool normalizeNames) {
  frame::Text text;
  if (!extraHeaders.empty()) text = extraHeaders + "\r\n";
  if (defaultHeaders) {
    for (const DefaultHeader& header : kDefaultHeaders) {
      if (header.postOnly && methodIndex != 1) continue;
      if (frame::FindText(text, header.marker, 1, true) != -1) continue;
      text += header.line;
      text += "\r\n";
    }
  }
  if (normalizeNames) text = NormalizeHeaderNames(text);
  if (frame::FindText(text, "Connection") != -1 &&
      GetHeaderValue(text, "Connection") == "keep-alive") {
    text = frame::ReplaceAll(text, "Connection: keep-alive\r\n", "");
  }
  if (frame::FindText(text, "Cookie:", 1, true) == -1 && !sendCookies.empty()) {
    if (frame::FindText(sendCookies, "Cookie:", 1, true) != -1) {
      text += "\r\n" + sendCookies + "\r\n";
    } else {
      text += "\r\nCookie: " + sendCookies + "\r\n";
    }
  }
  return text;
}

}  // namespace

frame::Text HttpRequest(const frame::Text& url, std::int32_t methodIndex,
                        const frame::Text* sendText, frame::Text* sendCookies,
                        frame::Text* receivedCookies, const frame::Text* extraHeaders,
                        frame::Text* responseHeaders, bool forbidRedirects,
                        const frame::Text* serverUser, const frame::Text* serverPassword,
                        const frame::Text* proxy, const frame::Text* proxyUser,
                        const frame::Text* proxyPassword, std::int32_t timeoutSeconds,
                        frame::Text* location, frame::Text* statusText, frame::Bytes* responseBody,
                        bool combineCookies, bool defaultHeaders, const frame::Bytes* sendBytes,
                        bool normalizeNames) {
  // Omitted reference parameters are empty variables of the call's own.
  const frame::Text empty;
  const frame::Bytes emptyBytes;
  frame::Text ownSendCookies, ownReceivedCookies, ownResponseHeaders, ownLocation, ownStatus;
  frame::Bytes ownBody;
  const frame::Text& textToSend = sendText ? *sendText : empty;
  frame::Text& cookiesToSend = sendCookies ? *sendCookies : ownSendCookies;
  frame::Text& cookiesReceived = receivedCookies ? *receivedCookies : ownReceivedCookies;
  const frame::Text& headersToAdd = extraHeaders ? *extraHeaders : empty;
  frame::Text& headersReceived = responseHeaders ? *responseHeaders : ownResponseHeaders;
  const frame::Text& user = serverUser ? *serverUser : empty;
  const frame::Text& password = serverPassword ? *serverPassword : empty;
  const frame::Text& proxyServer = proxy ? *proxy : empty;
  const frame::Text& proxyUserName = proxyUser ? *proxyUser : empty;
  const frame::Text& proxyUserPassword = proxyPassword ? *proxyPassword : empty;
  frame::Text& locationOut = location ? *location : ownLocation;
  frame::Text& status = statusText ? *statusText : ownStatus;
  frame::Bytes& bodyOut = responseBody ? *responseBody : ownBody;
  const frame::Bytes& bytesToSend = sendBytes ? *sendBytes : emptyBytes;

  // The regex object initialises COM for the whole call.
  RegexMatcher matcher;
  com::ObjectRef stream;
  com::Variant streamData;
  frame::Text result;

  InternetHandle session, connection, request;
  // The end of the call: messages processed as often as the path taken asks, then the
  // handles closed, request first.
  auto finish = [&](int messageRounds) {
    for (int i = 0; i < messageRounds; ++i) frame::ProcessPendingMessages();
    request.reset();
    connection.reset();
    session.reset();
    return result;
  };
  auto earlyEnd = [&]() {
    request.reset();
    connection.reset();
    session.reset();
    return frame::Text();
  };

  if (!WinHttpCheckPlatform()) {
    status = "700 当前系统不支持WinHttp服务!";
    return finish(0);
  }

  std::u16string wideUrl = Wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.empty() ? nullptr : wideUrl.c_str(),
                       static_cast<DWORD>(wideUrl.size()), 0, &parts)) {
    status = "701 解析URL地址失败!";
    return finish(1);
  }
  frame::Text hostName = WideBytesToAnsi(UnitBytes(parts.lpszHostName, parts.dwHostNameLength));
  std::u16string objectName;
  if (static_cast<std::int32_t>(parts.dwUrlPathLength) < 1) {
    objectName = Wide("/");
  } else {
    objectName.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) {
      objectName.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    }
  }
  const INTERNET_PORT port = parts.nPort;
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  const DWORD accessType =
      proxyServer.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  std::u16string proxyName;
  if (!proxyServer.empty()) proxyName = Wide(secure ? proxyServer : "http=" + proxyServer);
  session.reset(WinHttpOpen(nullptr, accessType, proxyServer.empty() ? nullptr : proxyName.c_str(),
                            nullptr, 0));
  if (!session) {
    status = "702 创建WinHttp会话失败!";
    return finish(2);
  }

  // A number of seconds too large for milliseconds in 32 bits waits the longest
  // time that fits.
  std::int64_t milliseconds = timeoutSeconds >= 1 ? std::int64_t{timeoutSeconds} * 1000 : 30000;
  if (milliseconds > std::numeric_limits<std::int32_t>::max()) {
    milliseconds = std::numeric_limits<std::int32_t>::max();
  }
  const int t = static_cast<int>(milliseconds);
  if (!WinHttpSetTimeouts(session.get(), t, t, t, t)) {
    status = "705 设置超时时间失败!";
    return finish(3);
  }

  std::u16string wideHost = Wide(hostName);
  connection.reset(WinHttpConnect(session.get(), wideHost.c_str(), port, 0));
  if (!connection) {
    status = "703 创建WinHttp连接失败!";
    return finish(4);
  }

  std::u16string verb = Wide(VerbOf(methodIndex));
  request.reset(WinHttpOpenRequest(connection.get(), verb.c_str(), objectName.c_str(), nullptr,
                                   nullptr, nullptr, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) {
    status = "704 创建WinHttp请求失败!";
    return finish(5);
  }

  if (!user.empty() && !password.empty()) {
    std::u16string wideUser = Wide(user), widePassword = Wide(password);
    if (!WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                               wideUser.c_str(), widePassword.c_str(), nullptr)) {
      status = "707 设置代理凭证失败!";
      return earlyEnd();
    }
  }
  if (!proxyUserName.empty() && !proxyUserPassword.empty()) {
    std::u16string wideUser = Wide(proxyUserName), widePassword = Wide(proxyUserPassword);
    if (!WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                               wideUser.c_str(), widePassword.c_str(), nullptr)) {
      status = "707 设置代理凭证失败!";
      return earlyEnd();
    }
  }

  // The request states its security flags, and they ignore no kind of certificate
  // error: the server's certificate is always checked.
  DWORD securityFlags = 0;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &securityFlags,
                        sizeof securityFlags)) {
    status = "忽略错误/证书错误  失败！";
    return earlyEnd();
  }

  // The call sends and collects cookies itself, so WinHTTP's own cookie handling
  // stays off whether or not there are cookies to send.
  DWORD disableCookies = WINHTTP_DISABLE_COOKIES;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disableCookies,
                        sizeof disableCookies)) {
    status = "708 禁止自动设置Cookies失败!";
    return earlyEnd();
  }

  if (forbidRedirects) {
    DWORD disableRedirects = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disableRedirects,
                          sizeof disableRedirects)) {
      status = "709 重定向设置失败!";
      return earlyEnd();
    }
  }

  // An empty header text adds nothing and is no failure.
  frame::Text headerText =
      BuildHeaderText(methodIndex, headersToAdd, cookiesToSend, defaultHeaders, normalizeNames);
  if (!headerText.empty()) {
    std::u16string wideHeaders = Wide(headerText);
    if (!WinHttpAddRequestHeaders(request.get(), wideHeaders.c_str(),
                                  static_cast<DWORD>(wideHeaders.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      status = "710 设置协议头失败!";
      return finish(6);
    }
  }

  frame::Bytes data = !bytesToSend.empty() ? bytesToSend : frame::TextToBytes(textToSend);
  if (data.size() > std::numeric_limits<DWORD>::max() ||
      !WinHttpSendRequest(request.get(), nullptr, 0, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size()), static_cast<DWORD>(data.size()), 0)) {
    status = "711 发送请求失败!";
    return finish(7);
  }

  if (!WinHttpReceiveResponse(request.get(), nullptr)) {
    status = "712 服务器未响应!";
    return finish(8);
  }

  // The body is read to its end; a failed read keeps what arrived before it.
  frame::Bytes body;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.get(), &available) || available < 1) break;
    frame::Bytes chunk(available);
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), chunk.data(), available, &read)) {
      status = "713 读取数据失败!";
      break;
    }
    body.insert(body.end(), chunk.begin(), chunk.begin() + read);
  }

  // Asked for their size first. Headers that cannot be read leave every output as it was.
  DWORD headerSize = 0;
  DWORD index = 0;
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &headerSize,
                      &index);
  frame::Bytes rawHeaders(headerSize);
  index = 0;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                           rawHeaders.empty() ? nullptr : rawHeaders.data(), &headerSize, &index)) {
    return finish(9);
  }

  headersReceived = WideBytesToAnsi(rawHeaders);
  // The status line begins with an eight-byte version and a blank.
  int lineEnd = frame::FindText(headersReceived, "\r\n", 10);
  status = lineEnd == -1
               ? frame::MidText(headersReceived, 10, static_cast<int>(headersReceived.size()))
               : frame::MidText(headersReceived, 10, lineEnd - 10);

  for (const frame::Text& piece : frame::SplitText(headersReceived, "\r\n")) {
    if (TextBeforeMarker(piece, ": ") == "Set-Cookie") {
      frame::Text cookie = frame::FindText(piece, ";") != -1
                               ? TextBetween(piece, "Set-Cookie:", ";")
                               : frame::ReplaceAll(piece, "Set-Cookie:", "", true);
      cookiesReceived += frame::TrimText(cookie) + "; ";
    }
    if (StartsWithIgnoringCase(piece, "Location: ")) {
      locationOut = frame::MidText(piece, 11, static_cast<int>(piece.size()));
    }
    frame::ProcessPendingMessages();
  }

  if (cookiesReceived.size() >= 2 && cookiesReceived.ends_with("; ")) {
    cookiesReceived.resize(cookiesReceived.size() - 2);
  }

  if (combineCookies && !cookiesToSend.empty()) {
    frame::Text merged = MergeCookies(cookiesToSend, cookiesReceived);
    cookiesReceived = merged;
  }

  bodyOut = body;
  result = frame::BytesToText(body);

  // A page that declares a character set other than GBK in its first 1024 bytes is
  // converted from it as a whole.
  ComInitialize();
  if (matcher.Execute("<meta.+?charset=[^\\w]?([-\\w]+)", frame::LeftText(result, 1024))) {
    frame::Text charset = matcher.SubmatchText(1, 1);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
      stream = com::CreateObject("Adodb.Stream");
      if (stream) {
        streamData = com::Variant(body);
        com::PutProperty(stream, "Type", std::int32_t{1});
        com::PutProperty(stream, "Mode", std::int32_t{3});
        com::CallMethod(stream, "Open");
        com::CallMethod(stream, "Write", {streamData});
        com::PutProperty(stream, "Position", std::int32_t{0});
        com::PutProperty(stream, "Type", std::int32_t{2});
        com::PutProperty(stream, "Charset", com::Variant::FromAnsi(charset));
        result = com::CallMethod(stream, "ReadText").ToAnsi();
        com::CallMethod(stream, "Close");
        stream.reset();
        streamData.Clear();
      }
    }
    frame::ProcessPendingMessages();
  }
  ComUninitialize();

  return finish(9);
}

}  // namespace web
