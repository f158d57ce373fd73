// "Adodb.Stream": an in-memory stream that takes bytes and gives them back as text decoded
// from a named character set, over glibc iconv.

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/base/HandleOwners.h"
#include "platform/win32/Com.h"
#include "platform/win32/ComClasses.h"

namespace com {

namespace {

constexpr int kTypeBinary = 1;
constexpr int kTypeText = 2;
constexpr int kReadAll = -1;

using Converter = OwnedHandle<void, iconv_close>;

// The iconv name for a character-set name as pages declare it, the way the system maps
// those names to its code pages; nullopt for a name that cannot be a character set.
std::optional<std::string> ConverterName(std::string_view charset) {
  struct Alias {
    const char* name;
    const char* converter;
  };
  static const Alias aliases[] = {
      {"unicode", "UTF-16LE"},    {"utf-16", "UTF-16LE"},
      {"utf-16le", "UTF-16LE"},   {"unicodefffe", "UTF-16BE"},
      {"utf-16be", "UTF-16BE"},   {"utf-8", "UTF-8"},
      {"utf8", "UTF-8"},          {"gbk", "CP936"},
      {"gb2312", "CP936"},        {"x-gbk", "CP936"},
      {"gb18030", "GB18030"},     {"big5", "CP950"},
      {"shift_jis", "CP932"},     {"shift-jis", "CP932"},
      {"sjis", "CP932"},          {"x-sjis", "CP932"},
      {"euc-kr", "CP949"},        {"ks_c_5601-1987", "CP949"},
      {"us-ascii", "ASCII"},      {"iso-8859-1", "ISO-8859-1"},
      {"windows-1252", "CP1252"},
  };
  std::string lower = AsciiLowercase(charset);
  for (const Alias& alias : aliases) {
    if (lower == alias.name) return alias.converter;
  }
  // Other names go to iconv as they are, but never with its "//" suffixes or odd bytes.
  if (lower.empty() || lower.size() > 40) return std::nullopt;
  for (char c : lower) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.' || c == ':';
    if (!plain) return std::nullopt;
  }
  return lower;
}

void AppendUtf16Le(const char* bytes, std::size_t size, std::u16string& out) {
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
}

// Decodes the bytes; a byte sequence that is not valid in the set becomes U+FFFD.
std::optional<std::u16string> Decode(const std::uint8_t* data, std::size_t size,
                                     std::string_view charset) {
  auto name = ConverterName(charset);
  if (!name) return std::nullopt;
  iconv_t handle = iconv_open("UTF-16LE", name->c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  Converter converter(handle);

  std::u16string text;
  char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data));
  std::size_t inLeft = size;
  char chunk[4096];
  for (;;) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t done = iconv(handle, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
    int error = errno;
    AppendUtf16Le(chunk, sizeof chunk - outLeft, text);
    if (done != static_cast<std::size_t>(-1)) {
      if (inLeft == 0 && in != nullptr) {
        in = nullptr;  // one more round flushes a stateful set's pending output
        continue;
      }
      break;
    }
    if (error == E2BIG) continue;
    if (error == EILSEQ && inLeft > 0) {
      text.push_back(u'\uFFFD');
      ++in;
      --inLeft;
      continue;
    }
    if (error == EINVAL) {  // the bytes end inside a character
      text.push_back(u'\uFFFD');
      break;
    }
    return std::nullopt;
  }
  // The system drops a byte-order mark at the start of the text.
  if (!text.empty() && text.front() == u'\uFEFF') text.erase(0, 1);
  return text;
}

class Stream final : public Dispatch {
 public:
  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (!args.empty()) return false;
    if (EqualsIgnoringAsciiCase(name, "Type")) {
      result = type_;
    } else if (EqualsIgnoringAsciiCase(name, "Mode")) {
      result = mode_;
    } else if (EqualsIgnoringAsciiCase(name, "Position") && open_) {
      result = static_cast<std::int32_t>(position_);
    } else if (EqualsIgnoringAsciiCase(name, "Charset")) {
      result = Variant::FromAnsi(charset_);
    } else {
      return false;
    }
    return true;
  }

  bool PutProperty(std::string_view name, const Variant& value) override {
    auto number = Number(value);
    if (EqualsIgnoringAsciiCase(name, "Type")) {
      // Type and Charset change only at the start of the stream.
      if (!number || (*number != kTypeBinary && *number != kTypeText)) return false;
      if (open_ && position_ != 0) return false;
      type_ = static_cast<int>(*number);
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Mode")) {
      if (!number || open_ || *number < 0 || *number > 0x7FFFFFFF) return false;
      mode_ = static_cast<int>(*number);
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Position")) {
      if (!number || !open_ || *number < 0 || *number > static_cast<double>(data_.size())) {
        return false;
      }
      position_ = static_cast<std::size_t>(*number);
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Charset")) {
      if (value.Type() != VariantType::String || (open_ && position_ != 0)) return false;
      charset_ = value.ToAnsi();
      return true;
    }
    return false;
  }

  bool CallMethod(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Open")) {
      // Only the plain form: a stream of its own, no source to open.
      for (const Variant& arg : args) {
        if (!arg.IsEmpty()) return false;
      }
      if (open_) return false;
      open_ = true;
      data_.clear();
      position_ = 0;
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Write")) {
      if (!open_ || type_ != kTypeBinary || args.size() != 1 ||
          args[0].Type() != VariantType::Bytes) {
        return false;
      }
      const auto& bytes = args[0].ToBytes();
      if (position_ + bytes.size() > data_.size()) data_.resize(position_ + bytes.size());
      std::copy(bytes.begin(), bytes.end(), data_.begin() + position_);
      position_ += bytes.size();
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "ReadText")) {
      if (!open_ || type_ != kTypeText || args.size() > 1) return false;
      if (args.size() == 1 && Number(args[0]) != kReadAll) return false;
      const std::uint8_t* rest = data_.empty() ? nullptr : data_.data() + position_;
      auto text = Decode(rest, data_.size() - position_, charset_);
      if (!text) return false;
      position_ = data_.size();
      result = std::move(*text);
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Close")) {
      if (!open_ || !args.empty()) return false;
      open_ = false;
      data_.clear();
      position_ = 0;
      return true;
    }
    return false;
  }

 private:
  static std::optional<double> Number(const Variant& value) {
    VariantType type = value.Type();
    if (type != VariantType::Int32 && type != VariantType::Double) return std::nullopt;
    return value.ToNumber();
  }

  int type_ = kTypeText;
  int mode_ = 0;
  bool open_ = false;
  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
  std::string charset_ = "Unicode";
};

}  // namespace

ObjectRef CreateStreamObject() { return std::make_shared<Stream>(); }

}  // namespace com
