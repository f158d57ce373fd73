#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace xldl {

// UTF-16 to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace xldl
