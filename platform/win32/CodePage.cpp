/*
 * Implements the system's code-page calls and the ANSI helpers over iconv, with UTF-16LE in the
 * middle. Decode and Encode run a per-thread descriptor over the whole input in buffer-sized
 * rounds; where iconv stops on a bad or unmappable character they write a replacement, step past
 * it, reset the descriptor and go on. The public calls check arguments, then either answer the
 * size or copy the result, and the Exact variants refuse any replacement and check that the answer
 * converts back to the input.
 */
#include "platform/win32/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/HandleOwners.h"
#include "platform/base/Surrogates.h"

namespace {

using IconvHandle = OwnedHandle<void, iconv_close>;

enum class Page { Gbk, Utf8, Unknown };

Page PageOf(UINT codePage) {
  // CP_ACP and 936 share one converter; any other page makes the public calls answer 0 or FALSE.
  if (codePage == CP_ACP || codePage == CP_GBK) return Page::Gbk;
  if (codePage == CP_UTF8) return Page::Utf8;
  return Page::Unknown;
}

const char* IconvName(Page page) { return page == Page::Gbk ? "GBK" : "UTF-8"; }

// iconv descriptors keep shift state and are not safe to share, so every thread keeps its own
// pair per code page; they close when the thread ends.
iconv_t Descriptor(Page page, bool toWide) {
  thread_local IconvHandle handles[2][2];
  // Slots go first by page (GBK 0, UTF-8 1), then by direction (into UTF-16 0, out of it 1).
  IconvHandle& slot = handles[page == Page::Gbk ? 0 : 1][toWide ? 0 : 1];
  if (!slot) {
    iconv_t cd =
        toWide ? iconv_open("UTF-16LE", IconvName(page)) : iconv_open(IconvName(page), "UTF-16LE");
    // A failed open is not stored, so the next call tries again.
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    slot.reset(cd);
  }
  // Every fetch resets the descriptor, so each conversion starts in the initial shift state
  // whatever the previous one left.
  iconv(static_cast<iconv_t>(slot.get()), nullptr, nullptr, nullptr, nullptr);
  return static_cast<iconv_t>(slot.get());
}

bool IsGbkTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// Bytes of an ill-formed UTF-8 sequence that one replacement character stands for: the lead
// byte and the continuation bytes that could still have completed it.
size_t Utf8InvalidRun(const unsigned char* bytes, size_t available) {
  const unsigned char lead = bytes[0];
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrower second-byte ranges after E0, ED, F0 and F4 keep overlong forms, surrogates and
    // values past U+10FFFF out of a run; later bytes allow 80..BF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5 to FF and stray continuation bytes are replaced one byte at a time.
    return 1;
  }
  // E0 80 gives 1, since 80 is below the A0 floor after E0, so 80 is decoded next; E2 82 41 gives
  // 2 and 41 is decoded next.
  size_t run = 1;
  while (run < length && run < available) {
    unsigned char b = bytes[run];
    if (b < low || b > high) break;
    low = 0x80;
    high = 0xBF;
    ++run;
  }
  return run;
}

// Decodes the whole input; bytes the code page does not define become one replacement unit per
// character (U+003F for 936, U+FFFD for UTF-8) and the conversion goes on after them.
bool Decode(Page page, const char* input, size_t length, std::u16string& out,
            bool* replaced = nullptr) {
  iconv_t cd = Descriptor(page, true);
  if (cd == nullptr) return false;
  const char16_t replacement = page == Page::Gbk ? u'?' : u'\uFFFD';
  out.clear();
  out.reserve(length);
  char16_t buffer[512];
  size_t pos = 0;
  while (pos < length) {
    char* in = const_cast<char*>(input + pos);
    size_t inLeft = length - pos;
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    int err = errno;
    out.append(buffer, (sizeof buffer - outLeft) / sizeof(char16_t));
    // iconv leaves its input pointer at the first byte it could not convert, so pos is taken back
    // from it after every round.
    pos = static_cast<size_t>(in - input);
    if (rc != static_cast<size_t>(-1)) break;
    // Output goes through a fixed buffer; E2BIG only means it filled, and the next round resumes
    // where iconv stopped.
    if (err == E2BIG) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input);
    out.push_back(replacement);
    if (replaced != nullptr) *replaced = true;
    if (err == EINVAL) {
      // A character cut off by the end of the input.
      break;
    }
    // A lead of 81..FE with a valid trail is skipped as one pair for one '?'; otherwise one byte
    // is skipped, so a stray lead does not swallow the ASCII byte after it.
    if (page == Page::Gbk && bytes[pos] >= 0x81 && bytes[pos] <= 0xFE && pos + 1 < length &&
        IsGbkTrailByte(bytes[pos + 1])) {
      pos += 2;  // a well-formed pair the code page leaves undefined
    } else if (page == Page::Utf8) {
      pos += Utf8InvalidRun(bytes + pos, length - pos);
    } else {
      pos += 1;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

struct Composition {
  char16_t base;
  char16_t mark;
  char16_t composed;
};

// Base letter and combining mark pairs whose precomposed form code page 936 holds.
constexpr Composition kCompositions[] = {
    {0x003C, 0x0338, 0x226E}, {0x003D, 0x0338, 0x2260}, {0x003E, 0x0338, 0x226F},
    {0x0061, 0x0300, 0x00E0}, {0x0061, 0x0301, 0x00E1}, {0x0061, 0x0304, 0x0101},
    {0x0061, 0x030C, 0x01CE}, {0x0061, 0x0340, 0x00E0}, {0x0061, 0x0341, 0x00E1},
    {0x0065, 0x0300, 0x00E8}, {0x0065, 0x0301, 0x00E9}, {0x0065, 0x0302, 0x00EA},
    {0x0065, 0x0304, 0x0113}, {0x0065, 0x030C, 0x011B}, {0x0065, 0x0340, 0x00E8},
    {0x0065, 0x0341, 0x00E9}, {0x0069, 0x0300, 0x00EC}, {0x0069, 0x0301, 0x00ED},
    {0x0069, 0x0304, 0x012B}, {0x0069, 0x030C, 0x01D0}, {0x0069, 0x0340, 0x00EC},
    {0x0069, 0x0341, 0x00ED}, {0x006E, 0x0301, 0x0144}, {0x006E, 0x030C, 0x0148},
    {0x006E, 0x0341, 0x0144}, {0x006F, 0x0300, 0x00F2}, {0x006F, 0x0301, 0x00F3},
    {0x006F, 0x0304, 0x014D}, {0x006F, 0x030C, 0x01D2}, {0x006F, 0x0340, 0x00F2},
    {0x006F, 0x0341, 0x00F3}, {0x0075, 0x0300, 0x00F9}, {0x0075, 0x0301, 0x00FA},
    {0x0075, 0x0304, 0x016B}, {0x0075, 0x0308, 0x00FC}, {0x0075, 0x030C, 0x01D4},
    {0x0075, 0x0340, 0x00F9}, {0x0075, 0x0341, 0x00FA}, {0x0075, 0x0344, 0x01D8},
    {0x00FC, 0x0300, 0x01DC}, {0x00FC, 0x0301, 0x01D8}, {0x00FC, 0x0304, 0x01D6},
    {0x00FC, 0x030C, 0x01DA}, {0x00FC, 0x0340, 0x01DC}, {0x00FC, 0x0341, 0x01D8},
    {0x0415, 0x0308, 0x0401}, {0x0418, 0x0306, 0x0419}, {0x0435, 0x0308, 0x0451},
    {0x0438, 0x0306, 0x0439},
};

char16_t Compose(char16_t base, char16_t mark) {
  for (const Composition& c : kCompositions) {
    if (c.base == base && c.mark == mark) return c.composed;
  }
  // 0 means no pair; no entry composes to 0, so callers can test the result directly.
  return 0;
}

std::u16string Precompose(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (!out.empty()) {
      // Each unit is tried against the last output unit, which may itself be composed, so a second
      // mark can fold into it when the table has that pair.
      if (char16_t composed = Compose(out.back(), unit)) {
        out.back() = composed;
        continue;
      }
    }
    out.push_back(unit);
  }
  return out;
}

// Encodes the whole input. A character 936 cannot hold becomes `defaultChar` once per code
// unit; for UTF-8 a lone surrogate becomes U+FFFD.
bool Encode(Page page, std::u16string_view wide, char defaultChar, std::string& out,
            bool& usedDefault) {
  iconv_t cd = Descriptor(page, false);
  if (cd == nullptr) return false;
  usedDefault = false;
  out.clear();
  out.reserve(wide.size() * 2);
  const char* input = reinterpret_cast<const char*>(wide.data());
  const size_t length = wide.size() * sizeof(char16_t);
  char buffer[1024];
  size_t pos = 0;
  while (pos < length) {
    char* in = const_cast<char*>(input + pos);
    size_t inLeft = length - pos;
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    int err = errno;
    out.append(buffer, sizeof buffer - outLeft);
    pos = static_cast<size_t>(in - input);
    if (rc != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    // pos counts bytes of the UTF-16 input, so halving it gives the unit iconv stopped at.
    size_t unit = pos / sizeof(char16_t);
    size_t units = 1;
    if (page == Page::Gbk) {
      // A surrogate pair is one character in two units, so 936 gets two default bytes for it, a
      // lone surrogate one.
      if (unit + 1 < wide.size() && IsHighSurrogate(wide[unit]) && IsLowSurrogate(wide[unit + 1])) {
        units = 2;
      }
      out.append(units, defaultChar);
      usedDefault = true;
    } else {
      // For UTF-8 one unit is skipped and U+FFFD written in its UTF-8 form; usedDefault stays
      // false.
      out.append("\xEF\xBF\xBD");
    }
    pos += units * sizeof(char16_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  Page page = PageOf(CodePage);
  // cbMultiByte of 0 or below -1, a negative output size, or a null output with a nonzero size all
  // answer 0.
  if (page == Page::Unknown || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
      cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    return 0;
  }
  size_t length =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::u16string wide;
  if (!Decode(page, lpMultiByteStr, length, wide)) return 0;
  if (wide.size() > static_cast<size_t>(INT32_MAX)) return 0;
  int needed = static_cast<int>(wide.size());
  // A size of 0 asks only for the count; nothing is written.
  if (cchWideChar == 0) return needed;
  if (needed > cchWideChar) return 0;
  std::copy(wide.begin(), wide.end(), lpWideCharStr);
  return needed;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  Page page = PageOf(CodePage);
  if (page == Page::Unknown || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
      cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
    return 0;
  }
  // As on the system, UTF-8 has no default character to report.
  if (page == Page::Utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) return 0;
  size_t length = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(cchWideChar);
  }
  std::u16string_view wide(lpWideCharStr, length);
  std::u16string composed;
  // Folding runs only for 936; composed owns the units that wide then views, so it must live until
  // Encode returns.
  if ((dwFlags & WC_COMPOSITECHECK) != 0 && page == Page::Gbk) {
    composed = Precompose(wide);
    wide = composed;
  }
  char defaultChar = lpDefaultChar != nullptr ? lpDefaultChar[0] : '?';
  std::string bytes;
  bool usedDefault = false;
  if (!Encode(page, wide, defaultChar, bytes, usedDefault)) return 0;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return 0;
  int needed = static_cast<int>(bytes.size());
  // The flag is written even when only the size is asked for or the buffer is too small.
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  if (cbMultiByte == 0) return needed;
  if (needed > cbMultiByte) return 0;
  // The bytes carry the terminator only when the input did, as the system's call writes them.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
  return needed;
}

// 936 only: leads are 81..FE, so 80 and FF answer FALSE.
BOOL IsDBCSLeadByte(BYTE TestChar) { return TestChar >= 0x81 && TestChar <= 0xFE ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  return PageOf(CodePage) == Page::Gbk ? IsDBCSLeadByte(TestChar) : FALSE;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string wide;
  // A failed Decode leaves wide empty, so these helpers answer empty text rather than an error.
  if (!ansi.empty()) Decode(Page::Gbk, ansi.data(), ansi.size(), wide);
  return wide;
}

std::string Utf16ToAnsi(std::u16string_view wide) {
  std::string bytes;
  bool usedDefault = false;
  if (!wide.empty()) Encode(Page::Gbk, wide, '?', bytes, usedDefault);
  return bytes;
}

// Two iconv passes through UTF-16; bytes 936 does not define arrive as '?'.
std::string AnsiToUtf8(std::string_view ansi) {
  std::u16string wide = AnsiToUtf16(ansi);
  std::string bytes;
  bool usedDefault = false;
  if (!wide.empty()) Encode(Page::Utf8, wide, '?', bytes, usedDefault);
  return bytes;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::u16string wide;
  if (!utf8.empty()) Decode(Page::Utf8, utf8.data(), utf8.size(), wide);
  return Utf16ToAnsi(wide);
}

std::optional<std::u16string> AnsiToUtf16Exact(std::string_view ansi) {
  std::u16string wide;
  bool replaced = false;
  if (!ansi.empty() && !Decode(Page::Gbk, ansi.data(), ansi.size(), wide, &replaced)) {
    return std::nullopt;
  }
  // Comparing with the re-encoded bytes rejects input that decodes cleanly but encodes to other
  // bytes; an empty optional compares unequal too.
  if (replaced || Utf16ToAnsiExact(wide) != ansi) return std::nullopt;
  return wide;
}

std::optional<std::string> Utf16ToAnsiExact(std::u16string_view wide) {
  std::string bytes;
  bool usedDefault = false;
  if (!wide.empty() && !Encode(Page::Gbk, wide, '?', bytes, usedDefault)) return std::nullopt;
  // Any character that took the default byte empties the answer, so a '?' in a result stood in the
  // input.
  if (usedDefault) return std::nullopt;
  return bytes;
}

std::optional<std::string> Utf8ToAnsiExact(std::string_view utf8) {
  std::u16string wide;
  bool replaced = false;
  if (!utf8.empty() && !Decode(Page::Utf8, utf8.data(), utf8.size(), wide, &replaced)) {
    return std::nullopt;
  }
  if (replaced) return std::nullopt;
  std::optional<std::string> ansi = Utf16ToAnsiExact(wide);
  // A character the code page holds only through a different spelling (a mapping that does
  // not come back) would name another file.
  if (!ansi || AnsiToUtf8(*ansi) != utf8) return std::nullopt;
  return ansi;
}
