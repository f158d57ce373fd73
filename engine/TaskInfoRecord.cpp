/*
 * Wraps one RecordBuilder that holds the task-information record. Build lays out the fields of
 * kFields at alignment 1 and writes their initial numbers. After that, the accessors read or write
 * single fields by name through Builder's GetField and SetField. Numbers travel as little-endian
 * bytes through LittleEndian and FromLittleEndian, and the file name travels as UTF-16LE through
 * the converters declared with TaskParamRecord. Before Build, GetField finds nothing, so reads
 * give 0, empty or false and writes answer 0.
 */
#include "engine/TaskInfoRecord.h"

#include <cstring>

#include "engine/TaskParamRecord.h"

namespace {

// The layout the engine fills, in its order. Build writes a field's initial number as four
// little-endian bytes; a field without one keeps the new record's zero bytes.
struct FieldLayout {
  const char* name;
  std::int32_t size;
  std::optional<std::uint32_t> initial = std::nullopt;
};

// The sizes add up to kRecordSize, 1,429 bytes. Alignment 1 adds no padding, so each field sits at
// the sum of the sizes before it.
constexpr FieldLayout kFields[] = {
    {"当前状态", 4, 2}, {"失败代码", 4, 0},    {"文件名", 520},       {"szReserved0", 520},
    {"文件总大小", 8},  {"已下载速度", 8},     {"下载进度", 4},       {"nReserved0", 4},
    {"总资源数", 4},    {"可用资源数", 4},     {"nReserved1", 4},     {"nReserved2", 4},
    {"nReserved3", 4},  {"nReserved4", 4},     {"nReserved5", 8},     {"P2P字节数", 8},
    {"nReserved6", 8},  {"原始资源字节数", 8}, {"镜像资源字节数", 8}, {"nReserved7", 8},
    {"nReserved8", 8},  {"下载速度", 4},       {"下载速度P2S", 4},    {"下载速度P2P", 4},
    {"原始资源", 1},    {"fHashPercent", 4},   {"创建文件", 4},       {"reserved", 256},
};

// Little-endian bytes of the value; missing bytes count as zero when reading.
text::Bytes LittleEndian(std::uint64_t value, int width) {
  text::Bytes bytes(static_cast<std::size_t>(width));
  // Shifts out one byte at a time, lowest first: 0x01020304 at width 4 gives 04 03 02 01.
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

std::uint64_t FromLittleEndian(const text::Bytes& bytes, int width) {
  std::uint64_t value = 0;
  // Stops at whichever is shorter, the width or the bytes, so a 1-byte field read at width 4
  // yields just that byte.
  for (int i = 0; i < width && static_cast<std::size_t>(i) < bytes.size(); ++i) {
    value |= std::uint64_t{bytes[i]} << (8 * i);
  }
  return value;
}

}  // namespace

// Teardown releases the builder, and the builder's own destructor then finds nothing left to free,
// because Release nulls its heap and block.
TaskInfoRecord::~TaskInfoRecord() { Teardown(); }

void TaskInfoRecord::Teardown() { Release(); }

RecordAddress TaskInfoRecord::Build() {
  // Create frees any earlier record first. The sizes sum to kRecordSize, so the block never grows
  // and the address answered here stays the block's address.
  RecordAddress address = Builder.Create(1, 0xCC, kRecordSize, 1024);
  if (address == 0) return 0;
  for (const FieldLayout& field : kFields) {
    text::Bytes value;
    if (field.initial) value = LittleEndian(*field.initial, 4);
    Builder.AddField(field.name, field.size, value);
  }
  return address;
}

void TaskInfoRecord::Release() { Builder.Release(); }

RecordAddress TaskInfoRecord::Address() const { return Builder.Address(); }

std::int32_t TaskInfoRecord::Int32Field(const text::Text& field,
                                        std::optional<std::int32_t> value) {
  // A write answers SetField's result as 1 or 0, not the number it stored.
  if (value) return Builder.SetField(field, LittleEndian(static_cast<std::uint32_t>(*value), 4));
  // Going through uint32 keeps the sign: the bytes FF FF FF FF read as 0xFFFFFFFF, then as -1.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(FromLittleEndian(Builder.GetField(field), 4)));
}

std::int64_t TaskInfoRecord::Int64Field(const text::Text& field,
                                        std::optional<std::int64_t> value) {
  if (value) return Builder.SetField(field, LittleEndian(static_cast<std::uint64_t>(*value), 8));
  return static_cast<std::int64_t>(FromLittleEndian(Builder.GetField(field), 8));
}

std::int32_t TaskInfoRecord::State(std::optional<std::int32_t> value) {
  return Int32Field("当前状态", value);
}
std::int32_t TaskInfoRecord::FailCode(std::optional<std::int32_t> value) {
  return Int32Field("失败代码", value);
}
text::Text TaskInfoRecord::FileName(const std::optional<text::Text>& value) {
  // Reading stops at the first zero unit or at the field's 520-byte end.
  if (!value) return Utf16BytesToAnsi(Builder.GetField("文件名"));
  // The text is converted to UTF-16LE with its terminator and cut to the field's 520 bytes if it
  // is longer.
  return Builder.SetField("文件名", AnsiToUtf16Bytes(*value)) ? "1" : "0";
}
std::int64_t TaskInfoRecord::TotalSize(std::optional<std::int64_t> value) {
  return Int64Field("文件总大小", value);
}
std::int64_t TaskInfoRecord::Downloaded(std::optional<std::int64_t> value) {
  return Int64Field("已下载速度", value);
}
float TaskInfoRecord::Progress(std::optional<float> value) {
  std::uint32_t bits = 0;
  if (value) {
    // The float's bits are stored unchanged: 0.5f is 0x3F000000 and is written as 00 00 00 3F.
    std::memcpy(&bits, &*value, 4);
    return Builder.SetField("下载进度", LittleEndian(bits, 4)) ? 1.0f : 0.0f;
  }
  bits = static_cast<std::uint32_t>(FromLittleEndian(Builder.GetField("下载进度"), 4));
  float fraction = 0;
  std::memcpy(&fraction, &bits, 4);
  return fraction;
}
std::int32_t TaskInfoRecord::SourceCount(std::optional<std::int32_t> value) {
  return Int32Field("总资源数", value);
}
std::int32_t TaskInfoRecord::UsableSourceCount(std::optional<std::int32_t> value) {
  return Int32Field("可用资源数", value);
}
std::int64_t TaskInfoRecord::P2PBytes(std::optional<std::int64_t> value) {
  return Int64Field("P2P字节数", value);
}
std::int64_t TaskInfoRecord::OriginBytes(std::optional<std::int64_t> value) {
  return Int64Field("原始资源字节数", value);
}
std::int64_t TaskInfoRecord::MirrorBytes(std::optional<std::int64_t> value) {
  return Int64Field("镜像资源字节数", value);
}
std::int32_t TaskInfoRecord::Speed(std::optional<std::int32_t> value) {
  return Int32Field("下载速度", value);
}
std::int32_t TaskInfoRecord::SpeedP2S(std::optional<std::int32_t> value) {
  return Int32Field("下载速度P2S", value);
}
std::int32_t TaskInfoRecord::SpeedP2P(std::optional<std::int32_t> value) {
  return Int32Field("下载速度P2P", value);
}
bool TaskInfoRecord::OriginUsable(std::optional<bool> value) {
  // The field is 1 byte, so SetField keeps only the first of the four bytes: true is stored as 01.
  if (value) return Builder.SetField("原始资源", LittleEndian(*value ? 1 : 0, 4));
  // GetField returns only the field's single byte, so only that byte decides the answer.
  return FromLittleEndian(Builder.GetField("原始资源"), 4) != 0;
}
std::int32_t TaskInfoRecord::CreatingFile(std::optional<std::int32_t> value) {
  return Int32Field("创建文件", value);
}
