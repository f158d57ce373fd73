// WinHttpCrackUrl over arbitrary UTF-16 addresses (the input's bytes in pairs, little end
// first), asked for every part by pointer and again into buffers. Besides not crashing:
//   - every part answered lies within the address;
//   - the parts put back together with their separators give the address again:
//     scheme "://" [user [":" password] "@"] host [":" [port digits]] path extra;
//   - the host is not empty and holds no separator, the path is empty or starts with "/",
//     the extra information is empty or starts with "?" or "#", and the port is the digits'
//     value or the scheme's default;
//   - parts copied into buffers are the same, and a buffer too small is refused with the
//     size that is needed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/WinHttp.h"

namespace {

// A part as a pointer and a length, so that the six parts found in the address and the six copied
// into buffers can be compared in one loop.
struct Part {
  const char16_t* pointer;
  DWORD length;
};

// Null pointers with every length set to DWORD(-1) ask WinHttpCrackUrl to answer each part as a
// pointer into the address and its length, copying nothing.
URL_COMPONENTS AskAll() {
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength =
      c.dwUrlPathLength = c.dwExtraInfoLength = static_cast<DWORD>(-1);
  return c;
}

std::u16string_view View(const char16_t* pointer, DWORD length) {
  return std::u16string_view(pointer, length);
}

// The pointer may equal the address's end, where only a length of 0 passes; otherwise the length
// is compared to the units left after the pointer, e.g. an address of 10 units and a pointer at
// offset 7 allow a length of at most 3.
void CheckWithin(std::u16string_view url, const char16_t* pointer, DWORD length) {
  Check(pointer >= url.data() && pointer <= url.data() + url.size() &&
            length <= static_cast<std::size_t>(url.data() + url.size() - pointer),
        "a part outside the address");
}

void CheckCracked(std::u16string_view url, const URL_COMPONENTS& c) {
  CheckWithin(url, c.lpszScheme, c.dwSchemeLength);
  CheckWithin(url, c.lpszHostName, c.dwHostNameLength);
  CheckWithin(url, c.lpszUserName, c.dwUserNameLength);
  CheckWithin(url, c.lpszPassword, c.dwPasswordLength);
  CheckWithin(url, c.lpszUrlPath, c.dwUrlPathLength);
  CheckWithin(url, c.lpszExtraInfo, c.dwExtraInfoLength);

  const std::u16string_view scheme = View(c.lpszScheme, c.dwSchemeLength);
  const std::u16string_view host = View(c.lpszHostName, c.dwHostNameLength);
  const std::u16string_view user = View(c.lpszUserName, c.dwUserNameLength);
  const std::u16string_view password = View(c.lpszPassword, c.dwPasswordLength);
  const std::u16string_view path = View(c.lpszUrlPath, c.dwUrlPathLength);
  const std::u16string_view extra = View(c.lpszExtraInfo, c.dwExtraInfoLength);
  Check(c.nScheme == INTERNET_SCHEME_HTTP || c.nScheme == INTERNET_SCHEME_HTTPS,
        "an unknown scheme answered");
  // A scheme of 4 units for HTTP ("http") and 5 for HTTPS ("https").
  Check(scheme.size() == (c.nScheme == INTERNET_SCHEME_HTTP ? 4u : 5u), "a scheme of other length");
  Check(!host.empty(), "an empty host");
  // Units at or below 0x20, the blank and control characters, count as separators too.
  for (char16_t ch : host) {
    Check(ch != u'/' && ch != u'?' && ch != u'#' && ch != u'@' && ch != u'\\' && ch > 0x20,
          "a separator in the host");
  }
  // front() and back() rely on the host found not empty above.
  const bool bracketed = host.front() == u'[';
  Check(!bracketed || host.back() == u']', "an address in brackets without its end");
  // Only a host in brackets may hold a colon; in any other host a colon would have begun the port.
  Check(bracketed || host.find(u':') == std::u16string_view::npos, "a colon in a host name");
  Check(path.empty() || path.front() == u'/', "a path that does not start with a slash");
  Check(path.find_first_of(u"?#") == std::u16string_view::npos, "extra information in the path");
  Check(extra.empty() || extra.front() == u'?' || extra.front() == u'#',
        "extra information without its mark");

  // Put back together.
  std::size_t at = 0;
  // Compares the next units of the address with `piece` and moves the cursor `at` past them, so
  // the parts are matched left to right in their written order.
  auto expect = [&](std::u16string_view piece, const char* what) {
    Check(url.substr(at, piece.size()) == piece, what);
    at += piece.size();
  };
  expect(scheme, "the scheme is not the address's start");
  expect(u"://", "no \"://\" after the scheme");
  // The host's offset in the address; a host that starts after the cursor, which now stands just
  // past "://", leaves room for user information before it.
  const std::size_t hostAt = static_cast<std::size_t>(c.lpszHostName - url.data());
  if (hostAt > at) {
    // User information: the user, a password after a colon, then "@".
    Check(c.lpszUserName == url.data() + at, "a user that is not where the authority starts");
    expect(user, "the user out of place");
    if (at + 1 < hostAt) {
      expect(u":", "no colon before the password");
      Check(c.lpszPassword == url.data() + at, "a password out of place");
      expect(password, "the password out of place");
    } else {
      Check(password.empty(), "a password without its colon");
    }
    expect(u"@", "no \"@\" after the user information");
  } else {
    Check(user.empty() && password.empty(), "user information outside the address");
  }
  Check(hostAt == at, "the host out of place");
  expect(host, "the host out of place");
  // A path that starts after the host's end leaves room for a colon and port digits between them.
  const std::size_t pathAt = static_cast<std::size_t>(c.lpszUrlPath - url.data());
  const INTERNET_PORT defaultPort =
      c.nScheme == INTERNET_SCHEME_HTTP ? INTERNET_DEFAULT_HTTP_PORT : INTERNET_DEFAULT_HTTPS_PORT;
  if (pathAt > at) {
    expect(u":", "no colon before the port");
    unsigned value = 0;
    const bool any = at < pathAt;
    for (; at < pathAt; ++at) {
      Check(url[at] >= u'0' && url[at] <= u'9', "a port that is no number");
      value = value * 10 + static_cast<unsigned>(url[at] - u'0');
      Check(value <= 65535, "a port beyond 65535");
    }
    Check(c.nPort == (any ? value : defaultPort), "a port other than written");
  } else {
    Check(c.nPort == defaultPort, "a port other than the default");
  }
  Check(pathAt == at, "the path out of place");
  expect(path, "the path out of place");
  // The extra information must start exactly where the path ends, and the check after it leaves
  // nothing unclaimed at the address's end.
  Check(static_cast<std::size_t>(c.lpszExtraInfo - url.data()) == at, "extra out of place");
  expect(extra, "the extra information out of place");
  Check(at == url.size(), "the parts do not cover the address");
}

// The same parts copied into buffers of `room` units each.
void CheckCopies(std::u16string_view url, DWORD length, const URL_COMPONENTS& cracked, DWORD room) {
  // Each buffer starts filled with NUL units, so the terminator check below reads only inside the
  // buffer.
  std::u16string scheme(room, u'\0'), host(room, u'\0'), user(room, u'\0'), password(room, u'\0'),
      path(room, u'\0'), extra(room, u'\0');
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  c.lpszScheme = scheme.data(), c.dwSchemeLength = room;
  c.lpszHostName = host.data(), c.dwHostNameLength = room;
  c.lpszUserName = user.data(), c.dwUserNameLength = room;
  c.lpszPassword = password.data(), c.dwPasswordLength = room;
  c.lpszUrlPath = path.data(), c.dwUrlPathLength = room;
  c.lpszExtraInfo = extra.data(), c.dwExtraInfoLength = room;
  const BOOL ok = WinHttpCrackUrl(url.data(), length, 0, &c);
  const Part expected[] = {{cracked.lpszScheme, cracked.dwSchemeLength},
                           {cracked.lpszHostName, cracked.dwHostNameLength},
                           {cracked.lpszUserName, cracked.dwUserNameLength},
                           {cracked.lpszPassword, cracked.dwPasswordLength},
                           {cracked.lpszUrlPath, cracked.dwUrlPathLength},
                           {cracked.lpszExtraInfo, cracked.dwExtraInfoLength}};
  const Part answered[] = {
      {c.lpszScheme, c.dwSchemeLength},     {c.lpszHostName, c.dwHostNameLength},
      {c.lpszUserName, c.dwUserNameLength}, {c.lpszPassword, c.dwPasswordLength},
      {c.lpszUrlPath, c.dwUrlPathLength},   {c.lpszExtraInfo, c.dwExtraInfoLength}};
  bool fits = true;
  for (std::size_t i = 0; i < 6; ++i) {
    // A part of `room` units or more has no space left for its terminator; the answer must then be
    // its length plus one, the units needed. With `room` 1, a host of 3 units must answer 4.
    if (expected[i].length >= room) {
      fits = false;
      Check(answered[i].length == expected[i].length + 1, "a short buffer without the size needed");
    } else {
      // A part that fits must come back with its length, its text and a NUL just after it, which
      // still lies inside the buffer as length < room.
      Check(answered[i].length == expected[i].length &&
                View(answered[i].pointer, answered[i].length) ==
                    View(expected[i].pointer, expected[i].length) &&
                answered[i].pointer[answered[i].length] == u'\0',
            "a copied part differs");
    }
  }
  // The call may succeed only when all six parts fit, and must fail when any does not.
  Check((ok != FALSE) == fits, "a copy answered otherwise than the buffers allow");
  Check(c.nScheme == cracked.nScheme && c.nPort == cracked.nPort, "scheme or port differ");
}

}  // namespace

// Each pair of input bytes makes one UTF-16 unit, low byte first: 0x68 0x00 gives u'h'; an odd
// last byte is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string url;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    url.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  if (url.empty()) return 0;
  // Given its length, and up to its terminator where it holds none of its own.
  const bool terminated = url.find(u'\0') == std::u16string::npos;
  for (DWORD length : {static_cast<DWORD>(url.size()), DWORD{0}}) {
    if (length == 0 && !terminated) continue;
    URL_COMPONENTS c = AskAll();
    // An address the call refuses proves nothing; only accepted ones are checked.
    if (!WinHttpCrackUrl(url.c_str(), length, 0, &c)) continue;
    CheckCracked(url, c);
    // A `room` of 1 (for input sizes that are multiples of 7) makes every non-empty part too
    // small; half the address plus one lets short parts fit while long ones are refused.
    CheckCopies(url, length, c, size % 7 == 0 ? 1 : static_cast<DWORD>(url.size() / 2 + 1));
    // Every part lies within the address, so `room` of its size plus one holds each part with its
    // terminator.
    CheckCopies(url, length, c, static_cast<DWORD>(url.size() + 1));
  }
  return 0;
}
