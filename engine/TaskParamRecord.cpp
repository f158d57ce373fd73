/*
 * Builds the task-parameter record through its RecordBuilder and converts texts between a code
 * page and UTF-16LE for the record's text fields. Build lays out the sixteen fields at alignment 1
 * with their starting contents. The accessors then reach single fields by name through TextField
 * and SwitchField, which go through GetField and SetField. The task-information record also uses
 * these converters for its file name.
 */
#include "engine/TaskParamRecord.h"

#include "platform/win32/CodePage.h"

namespace {

// One byte only: written into a 4-byte field, it sets the first byte and leaves the other three as
// they were.
text::Bytes SwitchByte(bool on) { return text::Bytes{static_cast<std::uint8_t>(on ? 1 : 0)}; }

}  // namespace

text::Bytes AnsiToUtf16Bytes(const text::Text& text, std::int32_t codePage) {
  if (text.empty()) return {};
  auto page = static_cast<UINT>(codePage);
  // With length -1 the count includes the terminator: "ab" gives 3 units, so the answer is 6
  // bytes, 61 00 62 00 00 00.
  int units = MultiByteToWideChar(page, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return {};
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  if (MultiByteToWideChar(page, 0, text.c_str(), -1, wide.data(), units) <= 0) return {};
  text::Bytes bytes(static_cast<std::size_t>(units) * 2, 0);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // The low byte comes first, so the order is little-endian whatever the host's byte order.
    bytes[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
  }
  return bytes;
}

text::Text Utf16BytesToAnsi(const text::Bytes& bytes, std::int32_t codePage) {
  std::u16string wide;
  // The test i + 1 < size skips a trailing odd byte. Reading stops at the first zero unit, so
  // bytes that a shorter rewrite left after the terminator are ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    wide.push_back(unit);
  }
  if (wide.empty()) return {};
  auto page = static_cast<UINT>(codePage);
  int length = WideCharToMultiByte(page, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator, so 1 or less leaves nothing to return.
  if (length <= 1) return {};
  text::Text text(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(page, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr) <= 0) {
    return {};
  }
  // Drops the terminator that the conversion wrote.
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

TaskParamRecord::~TaskParamRecord() { Teardown(); }

void TaskParamRecord::Teardown() { Release(); }

RecordAddress TaskParamRecord::Build(const text::Text& url, const text::Text& referer,
                                     const text::Text& cookies, const text::Text& fileName,
                                     const text::Text& savePath, bool originOnly, bool noAutoRename,
                                     bool resume) {
  // Create frees any earlier record first, so its address no longer refers to live memory.
  RecordAddress address = Builder.Create(1, 0xCC, kRecordSize, 1024);
  if (address == 0) return 0;
  // The layout the engine reads, in its order: each field with its size and what it starts
  // with. A field without a value keeps the new record's zero bytes.
  const struct {
    const char* name;
    std::int32_t size;
    text::Bytes value;
  } fields[] = {
      {"nReserved", 4, {}},
      {"URL", 4168, AnsiToUtf16Bytes(url)},
      {"引用页", 4168, AnsiToUtf16Bytes(referer)},
      {"Cookies", 8192, AnsiToUtf16Bytes(cookies)},
      {"文件名", 520, AnsiToUtf16Bytes(fileName)},
      {"szReserved0", 520, {}},
      {"路径", 520, AnsiToUtf16Bytes(savePath)},
      {"hReserved", 4, {}},
      {"bReserved", 4, text::Bytes{0}},
      {"szReserved1", 128, {}},
      {"szReserved2", 128, {}},
      {"原始地址下载", 4, SwitchByte(originOnly)},
      {"nReserved1", 4, text::Bytes{5}},
      {"禁止智能命名", 4, SwitchByte(noAutoRename)},
      {"是否用续传", 4, SwitchByte(resume)},
      {"reserved", 8192, {}},
  };
  // The sizes sum to kRecordSize, 26,564 bytes, so with alignment 1 the block never grows and the
  // address from Create stays the block's address.
  for (const auto& field : fields) Builder.AddField(field.name, field.size, field.value);
  return address;
}

void TaskParamRecord::Release() { Builder.Release(); }

RecordAddress TaskParamRecord::Address() const { return Builder.Address(); }

text::Text TaskParamRecord::TextField(const text::Text& field,
                                      const std::optional<text::Text>& value) {
  // Without a record, GetField answers empty bytes, and those convert to an empty text.
  if (!value) return Utf16BytesToAnsi(Builder.GetField(field));
  // A text longer than the field is cut at its size. For the 520-byte fields that is 260 UTF-16
  // units including the terminator, so a text of 260 units or more is stored without a terminator
  // and read back up to the field's end.
  return Builder.SetField(field, AnsiToUtf16Bytes(*value)) ? "1" : "0";
}

bool TaskParamRecord::SwitchField(const text::Text& field, std::optional<bool> value) {
  // SetField answers false without a record, so the write's answer tells whether the field
  // existed.
  if (value) return Builder.SetField(field, SwitchByte(*value));
  text::Bytes bytes = Builder.GetField(field);
  std::uint32_t number = 0;
  // All four bytes count, so the switch reads true when any of them is non-zero, not only the
  // first byte that writes set.
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    number |= std::uint32_t{bytes[i]} << (8 * i);
  return number != 0;
}

text::Text TaskParamRecord::Url(const std::optional<text::Text>& value) {
  return TextField("URL", value);
}
text::Text TaskParamRecord::Referer(const std::optional<text::Text>& value) {
  return TextField("引用页", value);
}
text::Text TaskParamRecord::Cookies(const std::optional<text::Text>& value) {
  return TextField("Cookies", value);
}
text::Text TaskParamRecord::FileName(const std::optional<text::Text>& value) {
  return TextField("文件名", value);
}
text::Text TaskParamRecord::SavePath(const std::optional<text::Text>& value) {
  return TextField("路径", value);
}
bool TaskParamRecord::OriginOnly(std::optional<bool> value) {
  return SwitchField("原始地址下载", value);
}
bool TaskParamRecord::NoAutoRename(std::optional<bool> value) {
  return SwitchField("禁止智能命名", value);
}
bool TaskParamRecord::Resume(std::optional<bool> value) { return SwitchField("是否用续传", value); }
