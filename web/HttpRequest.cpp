#include "web/HttpRequest.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/HandleOwners.h"
#include "platform/frame/Program.h"
#include "platform/text/TextBetween.h"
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

using InternetHandle = OwnedHandle<void, WinHttpCloseHandle>;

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
std::u16string Wide(const text::Text& text) {
  text::Bytes bytes = AnsiToWideBytes(text, true);
  std::u16string wide(bytes.size() / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide;
}

// `count` code units at `units` as a byte buffer.
text::Bytes UnitBytes(const char16_t* units, DWORD count) {
  text::Bytes bytes(static_cast<std::size_t>(count) * 2);
  if (count > 0) std::memcpy(bytes.data(), units, bytes.size());
  return bytes;
}

bool StartsWithIgnoringCase(const text::Text& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return text::FindText(text.substr(0, prefix.size()), prefix, 1, true) == 1;
}

text::Text BuildHeaderText(std::int32_t methodIndex, const text::Text& extraHeaders,
                           const text::Text& sendCookies, bool defaultHeaders,
                           bool normalizeNames) {
  text::Text text;
  if (!extraHeaders.empty()) text = extraHeaders + "\r\n";
  if (defaultHeaders) {
    for (const DefaultHeader& header : kDefaultHeaders) {
      if (header.postOnly && methodIndex != 1) continue;
      if (text::FindText(text, header.marker, 1, true) != -1) continue;
      text += header.line;
      text += "\r\n";
    }
  }
  if (normalizeNames) text = NormalizeHeaderNames(text);
  if (text::FindText(text, "Connection") != -1 &&
      GetHeaderValue(text, "Connection") == "keep-alive") {
    text = text::ReplaceAll(text, "Connection: keep-alive\r\n", "");
  }
  if (text::FindText(text, "Cookie:", 1, true) == -1 && !sendCookies.empty()) {
    if (text::FindText(sendCookies, "Cookie:", 1, true) != -1) {
      text += "\r\n" + sendCookies + "\r\n";
    } else {
      text += "\r\nCookie: " + sendCookies + "\r\n";
    }
  }
  return text;
}

// The call's three handles, closed request first.
struct Handles {
  InternetHandle session, connection, request;
  void Close() {
    request.reset();
    connection.reset();
    session.reset();
  }
};

// What the request is made from, cracked out of the address.
struct Target {
  text::Text host;
  std::u16string object;
  INTERNET_PORT port = 0;
  bool secure = false;
};

bool CrackAddress(const text::Text& url, Target& target) {
  std::u16string wideUrl = Wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.empty() ? nullptr : wideUrl.c_str(),
                       static_cast<DWORD>(wideUrl.size()), 0, &parts)) {
    return false;
  }
  target.host = WideBytesToAnsi(UnitBytes(parts.lpszHostName, parts.dwHostNameLength));
  // An empty path asks for the root, and what follows the host is then not sent.
  if (static_cast<std::int32_t>(parts.dwUrlPathLength) < 1) {
    target.object = Wide("/");
  } else {
    target.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) {
      target.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    }
  }
  target.port = parts.nPort;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// A session with the proxy asked for: the text alone for a secure address, "http=" and the
// text for a plain one.
HINTERNET OpenSession(const text::Text& proxy, bool secure) {
  if (proxy.empty()) return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  std::u16string proxyName = Wide(secure ? proxy : "http=" + proxy);
  return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyName.c_str(), nullptr, 0);
}

// Below 1 second means 30; a number of seconds too large for milliseconds in 32 bits waits
// the longest time that fits.
int TimeoutMilliseconds(std::int32_t timeoutSeconds) {
  std::int64_t milliseconds = timeoutSeconds >= 1 ? std::int64_t{timeoutSeconds} * 1000 : 30000;
  return static_cast<int>(
      std::min<std::int64_t>(milliseconds, std::numeric_limits<std::int32_t>::max()));
}

bool SetCredentials(HINTERNET request, DWORD target, const text::Text& user,
                    const text::Text& password) {
  if (user.empty() || password.empty()) return true;
  std::u16string wideUser = Wide(user), widePassword = Wide(password);
  return WinHttpSetCredentials(request, target, WINHTTP_AUTH_SCHEME_BASIC, wideUser.c_str(),
                               widePassword.c_str(), nullptr) != FALSE;
}

bool DisableFeature(HINTERNET request, DWORD feature) {
  return WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature) !=
         FALSE;
}

// The request's options; the failure text of the first that cannot be set, or null.
const char* SetRequestOptions(HINTERNET request, const text::Text& user, const text::Text& password,
                              const text::Text& proxyUser, const text::Text& proxyPassword,
                              bool forbidRedirects) {
  if (!SetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, user, password) ||
      !SetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, proxyUser, proxyPassword)) {
    return "707 设置代理凭证失败!";
  }
  // The request states its security flags, and they ignore no kind of certificate error:
  // the server's certificate is always checked.
  DWORD securityFlags = 0;
  if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &securityFlags,
                        sizeof securityFlags)) {
    return "忽略错误/证书错误  失败！";
  }
  // The call sends and collects cookies itself, so WinHTTP's own cookie handling stays off
  // whether or not there are cookies to send.
  if (!DisableFeature(request, WINHTTP_DISABLE_COOKIES)) return "708 禁止自动设置Cookies失败!";
  if (forbidRedirects && !DisableFeature(request, WINHTTP_DISABLE_REDIRECTS)) {
    return "709 重定向设置失败!";
  }
  return nullptr;
}

// Reads the body to its end into `body`. The pieces the layer answers are joined once at the
// end into a buffer of the body's exact size, so that a growing buffer never holds up to
// twice the body. False when the read broke off before the end: the connection dropped
// short of the announced length, the layer's limit cut it, or the call's time ran out.
bool ReadBody(HINTERNET request, text::Bytes& body) {
  std::vector<text::Bytes> pieces;
  std::size_t total = 0;
  bool complete = false;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) break;
    if (available < 1) {
      complete = true;
      break;
    }
    text::Bytes piece(available);
    DWORD read = 0;
    if (!WinHttpReadData(request, piece.data(), available, &read)) break;
    piece.resize(read);
    total += read;
    pieces.push_back(std::move(piece));
  }
  body.reserve(total);
  for (text::Bytes& piece : pieces) {
    body.insert(body.end(), piece.begin(), piece.end());
    text::Bytes().swap(piece);
  }
  return complete;
}

// The raw header block, asked for its size first; false when it cannot be read.
bool QueryRawHeaders(HINTERNET request, text::Text& headers) {
  DWORD headerSize = 0;
  DWORD index = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &headerSize,
                      &index);
  text::Bytes rawHeaders(headerSize);
  index = 0;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                           rawHeaders.empty() ? nullptr : rawHeaders.data(), &headerSize, &index)) {
    return false;
  }
  headers = WideBytesToAnsi(rawHeaders);
  return true;
}

// The status line begins with an eight-byte version and a blank.
text::Text StatusTextOf(const text::Text& headers) {
  int lineEnd = text::FindText(headers, "\r\n", 10);
  return lineEnd == -1 ? text::MidText(headers, 10, static_cast<int>(headers.size()))
                       : text::MidText(headers, 10, lineEnd - 10);
}

// Collects the Set-Cookie values and the last Location line, processing pending messages
// once per piece.
void ReadHeaderPieces(const text::Text& headers, text::Text& cookiesReceived,
                      text::Text& location) {
  for (const text::Text& piece : text::SplitText(headers, "\r\n")) {
    if (TextBeforeMarker(piece, ": ") == "Set-Cookie") {
      text::Text cookie = text::FindText(piece, ";") != -1
                              ? text::TextBetween(piece, "Set-Cookie:", ";")
                              : text::ReplaceAll(piece, "Set-Cookie:", "", true);
      cookiesReceived += text::TrimText(cookie) + "; ";
    }
    if (StartsWithIgnoringCase(piece, "Location: ")) {
      location = text::MidText(piece, 11, static_cast<int>(piece.size()));
    }
    frame::ProcessPendingMessages();
  }
}

void SettleCookies(text::Text& cookiesToSend, text::Text& cookiesReceived, bool combine) {
  if (cookiesReceived.size() >= 2 && cookiesReceived.ends_with("; ")) {
    cookiesReceived.resize(cookiesReceived.size() - 2);
  }
  if (combine && !cookiesToSend.empty()) {
    text::Text merged = MergeCookies(cookiesToSend, cookiesReceived);
    cookiesReceived = merged;
  }
}

// The body as text: converted from the character set a page declares in its first 1024
// bytes when that is not GBK, else its bytes up to the first zero byte. Pending messages are
// processed once when the search ran.
text::Text BodyText(RegexMatcher& matcher, const text::Bytes& body) {
  text::Text result = text::BytesToText(body);
  ComInitialize();
  if (matcher.Execute("<meta.+?charset=[^\\w]?([-\\w]+)", text::LeftText(result, 1024))) {
    text::Text charset = matcher.SubmatchText(1, 1);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
      if (com::ObjectRef stream = com::CreateObject("Adodb.Stream")) {
        // The unconverted text and the stream's own copy of the body are let go as soon as
        // they are done with, so a large page is not held several times over.
        result = text::Text();
        com::Variant streamData(body);
        com::PutProperty(stream, "Type", std::int32_t{1});
        com::PutProperty(stream, "Mode", std::int32_t{3});
        com::CallMethod(stream, "Open");
        com::CallMethod(stream, "Write", {streamData});
        streamData.Clear();
        com::PutProperty(stream, "Position", std::int32_t{0});
        com::PutProperty(stream, "Type", std::int32_t{2});
        com::PutProperty(stream, "Charset", com::Variant::FromAnsi(charset));
        result = com::CallMethod(stream, "ReadText").ToAnsi();
        com::CallMethod(stream, "Close");
      }
    }
    frame::ProcessPendingMessages();
  }
  ComUninitialize();
  return result;
}

}  // namespace

text::Text HttpRequest(const text::Text& url, std::int32_t methodIndex, const text::Text* sendText,
                       text::Text* sendCookies, text::Text* receivedCookies,
                       const text::Text* extraHeaders, text::Text* responseHeaders,
                       bool forbidRedirects, const text::Text* serverUser,
                       const text::Text* serverPassword, const text::Text* proxy,
                       const text::Text* proxyUser, const text::Text* proxyPassword,
                       std::int32_t timeoutSeconds, text::Text* location, text::Text* statusText,
                       text::Bytes* responseBody, bool combineCookies, bool defaultHeaders,
                       const text::Bytes* sendBytes, bool normalizeNames) {
  // Omitted reference parameters are empty variables of the call's own.
  const text::Text empty;
  const text::Bytes emptyBytes;
  text::Text ownSendCookies, ownReceivedCookies, ownResponseHeaders, ownLocation, ownStatus;
  text::Bytes ownBody;
  const text::Text& textToSend = sendText ? *sendText : empty;
  text::Text& cookiesToSend = sendCookies ? *sendCookies : ownSendCookies;
  text::Text& cookiesReceived = receivedCookies ? *receivedCookies : ownReceivedCookies;
  const text::Text& headersToAdd = extraHeaders ? *extraHeaders : empty;
  text::Text& headersReceived = responseHeaders ? *responseHeaders : ownResponseHeaders;
  const text::Text& user = serverUser ? *serverUser : empty;
  const text::Text& password = serverPassword ? *serverPassword : empty;
  const text::Text& proxyServer = proxy ? *proxy : empty;
  const text::Text& proxyUserName = proxyUser ? *proxyUser : empty;
  const text::Text& proxyUserPassword = proxyPassword ? *proxyPassword : empty;
  text::Text& locationOut = location ? *location : ownLocation;
  text::Text& status = statusText ? *statusText : ownStatus;
  text::Bytes& bodyOut = responseBody ? *responseBody : ownBody;
  const text::Bytes& bytesToSend = sendBytes ? *sendBytes : emptyBytes;

  // The regex object initialises COM for the whole call.
  RegexMatcher matcher;
  Handles handles;
  text::Text result;
  // The end of the call: messages processed as often as the path taken asks, then the
  // handles closed, request first. Until the body is read the result is still empty.
  auto finish = [&](int messageRounds) {
    for (int i = 0; i < messageRounds; ++i) frame::ProcessPendingMessages();
    handles.Close();
    return result;
  };
  auto fail = [&](const char* text, int messageRounds) {
    status = text;
    return finish(messageRounds);
  };

  if (!WinHttpCheckPlatform()) return fail("700 当前系统不支持WinHttp服务!", 0);
  Target target;
  if (!CrackAddress(url, target)) return fail("701 解析URL地址失败!", 1);
  handles.session.reset(OpenSession(proxyServer, target.secure));
  if (!handles.session) return fail("702 创建WinHttp会话失败!", 2);
  const int t = TimeoutMilliseconds(timeoutSeconds);
  if (!WinHttpSetTimeouts(handles.session.get(), t, t, t, t)) {
    return fail("705 设置超时时间失败!", 3);
  }
  std::u16string wideHost = Wide(target.host);
  handles.connection.reset(WinHttpConnect(handles.session.get(), wideHost.c_str(), target.port, 0));
  if (!handles.connection) return fail("703 创建WinHttp连接失败!", 4);
  std::u16string verb = Wide(VerbOf(methodIndex));
  handles.request.reset(WinHttpOpenRequest(handles.connection.get(), verb.c_str(),
                                           target.object.c_str(), nullptr, nullptr, nullptr,
                                           target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!handles.request) return fail("704 创建WinHttp请求失败!", 5);
  HINTERNET request = handles.request.get();
  if (const char* failure = SetRequestOptions(request, user, password, proxyUserName,
                                              proxyUserPassword, forbidRedirects)) {
    return fail(failure, 0);
  }

  // An empty header text adds nothing and is no failure.
  text::Text headerText =
      BuildHeaderText(methodIndex, headersToAdd, cookiesToSend, defaultHeaders, normalizeNames);
  if (!headerText.empty()) {
    std::u16string wideHeaders = Wide(headerText);
    if (!WinHttpAddRequestHeaders(request, wideHeaders.c_str(),
                                  static_cast<DWORD>(wideHeaders.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return fail("710 设置协议头失败!", 6);
    }
  }

  text::Bytes data = !bytesToSend.empty() ? bytesToSend : text::TextToBytes(textToSend);
  if (data.size() > std::numeric_limits<DWORD>::max() ||
      !WinHttpSendRequest(request, nullptr, 0, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size()), static_cast<DWORD>(data.size()), 0)) {
    return fail("711 发送请求失败!", 7);
  }
  if (!WinHttpReceiveResponse(request, nullptr)) return fail("712 服务器未响应!", 8);

  // A body that breaks off before its end fails the call whatever the status: the headers,
  // cookies and the part read are still handed back, but the status text does not pass it
  // off as a whole answer.
  text::Bytes body;
  const bool bodyComplete = ReadBody(request, body);
  if (!bodyComplete) status = "713 读取数据失败!";

  // Headers that cannot be read leave every output as it was.
  text::Text rawHeaders;
  if (!QueryRawHeaders(request, rawHeaders)) return finish(9);
  headersReceived = std::move(rawHeaders);
  if (bodyComplete) status = StatusTextOf(headersReceived);
  ReadHeaderPieces(headersReceived, cookiesReceived, locationOut);
  SettleCookies(cookiesToSend, cookiesReceived, combineCookies);

  // The body reaches the caller without a copy; the result text is the one copy made.
  bodyOut = std::move(body);
  result = BodyText(matcher, bodyOut);
  return finish(9);
}

}  // namespace web
