// The regular-expression object and the character-set stream over arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/Com.h"
#include "web/RegexMatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Bits 0 to 3 of the first byte are the four flags passed to Execute.
  const std::uint8_t options = data[0];
  // The second byte picks a charset by remainder over the twelve names; for example, 13 % 12 = 1
  // gives "gbk".
  const std::uint8_t charsetIndex = data[1];
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t cut = input.find('\x01');
  std::string pattern = input.substr(0, cut);
  // Without a 0x01 byte the whole input is the pattern and the subject is empty.
  std::string subject = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  web::RegexMatcher matcher;
  if (matcher.Execute(pattern, subject, options & 1, options & 2, options & 4, options & 8)) {
    std::int32_t count = matcher.MatchCount();
    std::int32_t groups = matcher.SubmatchCount();
    // Indices run one or two past the reported counts, capped at 64 matches and 8 groups so that
    // large counts stay bounded.
    for (std::int32_t n = 0; n <= count + 1 && n < 64; ++n) {
      std::int32_t position = 0;
      matcher.MatchText(n, &position);
      for (std::int32_t m = 0; m <= groups + 1 && m < 8; ++m) matcher.SubmatchText(n, m, &position);
    }
    matcher.Replace(subject);
    matcher.Pattern();
  }

  static const char* const charsets[] = {"utf-8",        "gbk",     "gb2312",   "big5",
                                         "shift_jis",    "euc-kr",  "unicode",  "iso-8859-1",
                                         "windows-1252", "gb18030", "utf-16be", "x-none"};
  com::ObjectRef stream = com::CreateObject("Adodb.Stream");
  // The input bytes after the two choice bytes are written in binary mode (Type 1). The stream is
  // then rewound to position 0 before Type is switched to text (2), since ADODB Stream changes
  // Type only at position 0. After that the charset is set and the bytes are read back as text.
  com::PutProperty(stream, "Type", 1);
  com::CallMethod(stream, "Open");
  com::CallMethod(stream, "Write",
                  {com::Variant(std::vector<std::uint8_t>(data + 2, data + size))});
  com::PutProperty(stream, "Position", 0);
  com::PutProperty(stream, "Type", 2);
  com::PutProperty(stream, "Charset",
                   com::Variant::FromAnsi(charsets[charsetIndex % std::size(charsets)]));
  com::CallMethod(stream, "ReadText").ToAnsi();
  com::CallMethod(stream, "Close");
  return 0;
}
