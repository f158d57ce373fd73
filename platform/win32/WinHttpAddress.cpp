// Addresses in the WinHTTP layer: WinHttpCrackUrl and the object name a request asks for.

#include <algorithm>

#include "platform/win32/WinHttpObjects.h"

namespace winhttp {
namespace {

// Offsets and lengths count UTF-16 units from the start of the address. A part that is absent
// keeps start 0 and length 0, so it is answered as an empty text.
struct UrlParts {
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
  if (colon == std::u16string_view::npos || colon == 0) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  std::string scheme;
  for (char16_t c : url.substr(0, colon)) {
    if (c > 0x7F) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    scheme += static_cast<char>(c);
  }
  if (EqualsIgnoringAsciiCase(scheme, "http")) {
    parts.scheme = INTERNET_SCHEME_HTTP;
  } else if (EqualsIgnoringAsciiCase(scheme, "https")) {
    parts.scheme = INTERNET_SCHEME_HTTPS;
  } else {
    return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  parts.schemeEnd = colon;
  // The "//" must follow the colon directly; "http:h" is an invalid address, not a relative one.
  if (url.substr(colon + 1, 2) != u"//") return ERROR_WINHTTP_INVALID_URL;
  std::size_t authorityStart = colon + 3;
  std::size_t authorityEnd = url.find_first_of(u"/?#", authorityStart);
  if (authorityEnd == std::u16string_view::npos) authorityEnd = url.size();
  std::u16string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);

  std::size_t hostStart = authorityStart;
  // The last '@' ends the user info, so any earlier '@' stays in the user name or password. The
  // first ':' of the user info separates the user name from the password.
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
  // A bracketed host keeps its brackets in the answered host name. After ']' only a port colon may
  // follow.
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
  // "h:" with no digits keeps the scheme's default port. Five digits at most are checked before
  // the sum, so the value stays under 100000 before it is compared with 65535.
  if (portColon != std::u16string_view::npos && portColon + 1 < hostPort.size()) {
    std::u16string_view digits = hostPort.substr(portColon + 1);
    if (digits.size() > 5) return ERROR_WINHTTP_INVALID_URL;
    unsigned value = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return ERROR_WINHTTP_INVALID_URL;
      value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    if (value > 65535) return ERROR_WINHTTP_INVALID_URL;
    parts.port = static_cast<INTERNET_PORT>(value);
  }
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
  // A size of 0 means the caller did not ask for this part. With a buffer, the size must leave
  // room for the terminator: a part of 5 units and a size of 5 fail, and the size becomes 6.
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

}  // namespace

// Escapes each UTF-8 byte that is a control, a blank, outside ASCII or one of the listed
// characters. '%', '?' and '#' pass unchanged, so escapes and a query already in the name survive.
// For example, "a b" gives "/a%20b" and "é" gives "/%C3%A9".
std::string EscapeObjectName(std::u16string_view object) {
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
  // A null or empty name becomes "/". A name starting with neither '/' nor '*' gets a leading '/'.
  if (out.empty() || (out.front() != '/' && out.front() != '*')) out.insert(out.begin(), '/');
  return out;
}

}  // namespace winhttp

BOOL WinHttpCrackUrl(LPCWSTR pwszUrl, DWORD dwUrlLength, DWORD dwFlags,
                     URL_COMPONENTS* lpUrlComponents) {
  if (pwszUrl == nullptr || lpUrlComponents == nullptr ||
      lpUrlComponents->dwStructSize != sizeof(URL_COMPONENTS) || dwFlags != 0) {
    return winhttp::Fail(ERROR_INVALID_PARAMETER);
  }
  // A length of 0 reads up to the terminator. The answered pointers are always taken from pwszUrl,
  // since the offsets count from its start.
  std::u16string_view url =
      dwUrlLength == 0 ? winhttp::WideView(pwszUrl) : std::u16string_view(pwszUrl, dwUrlLength);
  winhttp::UrlParts parts;
  if (DWORD error = winhttp::ParseUrl(url, parts)) return winhttp::Fail(error);
  URL_COMPONENTS& c = *lpUrlComponents;
  DWORD error = 0;
  // Every part is tried even after one fails, and the last failing code is the one reported.
  // nScheme and nPort are written even then, but a parse failure returns before any field is
  // touched.
  auto answer = [&](std::size_t start, std::size_t length, LPWSTR& pointer, DWORD& size) {
    DWORD e = winhttp::AnswerPart(pwszUrl, start, length, pointer, size);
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
  if (error != 0) return winhttp::Fail(error);
  return TRUE;
}
