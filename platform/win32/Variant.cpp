/*
 * Implements the conversions a Variant offers when it is read as another kind. Each method
 * switches on the held alternative and gives 0, an empty text or an empty byte array for kinds it
 * cannot convert, so a read never fails. Narrow texts go through the code page 936 helpers both
 * ways.
 */
#include "platform/win32/Variant.h"

#include <charconv>
#include <cmath>

#include "platform/win32/CodePage.h"

namespace com {

namespace {

// Widens each byte to one UTF-16 unit, so it is only right for ASCII text such as the number
// strings made below.
std::u16string AsciiToWide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// Writes the shortest text that reads back as the same double; NaN and infinities give an empty
// text.
std::string DoubleToAscii(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) return {};
  return std::string(buffer, end);
}

}  // namespace

Variant Variant::FromAnsi(std::string_view ansi) { return Variant(AnsiToUtf16(ansi)); }

std::u16string Variant::ToWide() const {
  switch (Type()) {
    case VariantType::Bool:
      // True reads as "-1", matching ToNumber's -1.
      return std::get<bool>(value_) ? u"-1" : u"0";
    case VariantType::Int32:
      return AsciiToWide(std::to_string(std::get<std::int32_t>(value_)));
    case VariantType::Double:
      return AsciiToWide(DoubleToAscii(std::get<double>(value_)));
    case VariantType::String:
      return std::get<std::u16string>(value_);
    default:
      return {};
  }
}

std::string Variant::ToAnsi() const { return Utf16ToAnsi(ToWide()); }

double Variant::ToNumber() const {
  switch (Type()) {
    case VariantType::Bool:
      return std::get<bool>(value_) ? -1 : 0;
    case VariantType::Int32:
      return std::get<std::int32_t>(value_);
    case VariantType::Double:
      return std::get<double>(value_);
    case VariantType::String: {
      const std::u16string& wide = std::get<std::u16string>(value_);
      std::string ascii;
      for (char16_t unit : wide) {
        // One unit outside ASCII makes the whole string read as 0.
        if (unit > 0x7F) return 0;
        ascii.push_back(static_cast<char>(unit));
      }
      double number = 0;
      auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
      // The whole text must be the number: "12abc" and " 12" both read as 0.
      if (error != std::errc{} || end != ascii.data() + ascii.size()) return 0;
      return number;
    }
    default:
      return 0;
  }
}

ObjectRef Variant::ToObject() const {
  const ObjectRef* object = std::get_if<ObjectRef>(&value_);
  return object ? *object : nullptr;
}

const std::vector<std::uint8_t>& Variant::ToBytes() const {
  // A static empty array, so a reference can be answered for kinds that hold no bytes.
  static const std::vector<std::uint8_t> none;
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value_);
  return bytes ? *bytes : none;
}

}  // namespace com
