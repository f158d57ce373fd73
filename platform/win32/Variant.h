#pragma once
// The value that passes in and out of automation objects: empty, a boolean, a 32-bit integer,
// a double, a UTF-16 string, a byte array or a counted reference to an object. Reading a
// value as another kind never fails; what cannot be converted reads as 0 or an empty value.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace com {

class Dispatch;
// Copying the reference adds one to the object's count; the last one gone releases it.
using ObjectRef = std::shared_ptr<Dispatch>;

enum class VariantType { Empty, Bool, Int32, Double, String, Bytes, Object };

class Variant {
 public:
  Variant() = default;
  Variant(bool value) : value_(value) {}
  Variant(std::int32_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(std::u16string value) : value_(std::move(value)) {}
  Variant(const char16_t* value) : value_(std::u16string(value)) {}
  // A narrow text must say its code page: use FromAnsi.
  Variant(const char*) = delete;
  Variant(std::vector<std::uint8_t> bytes) : value_(std::move(bytes)) {}
  Variant(ObjectRef object) : value_(std::move(object)) {}

  // A string from a code page 936 text.
  static Variant FromAnsi(std::string_view ansi);

  VariantType Type() const { return static_cast<VariantType>(value_.index()); }
  bool IsEmpty() const { return Type() == VariantType::Empty; }
  void Clear() { value_ = std::monostate{}; }

  // Numbers and booleans as decimal text (true reads "-1", false "0"); bytes and objects
  // read empty.
  std::u16string ToWide() const;
  // ToWide converted to code page 936.
  std::string ToAnsi() const;
  // Booleans as -1 and 0; a string that holds a decimal number reads as it, others as 0.
  double ToNumber() const;
  // False for empty, false, 0 and text that reads as 0.
  bool ToBool() const { return ToNumber() != 0; }
  ObjectRef ToObject() const;
  // The bytes of a byte array; empty for every other kind.
  const std::vector<std::uint8_t>& ToBytes() const;

  // For the objects' own argument checks.
  const std::u16string* AsString() const { return std::get_if<std::u16string>(&value_); }

 private:
  std::variant<std::monostate, bool, std::int32_t, double, std::u16string,
               std::vector<std::uint8_t>, ObjectRef>
      value_;
};

}  // namespace com
