// "VBScript.RegExp": the scripting component's regular-expression object with its
// properties (Pattern, IgnoreCase, Global, Multiline) and methods (Execute, Replace), and the
// match collection, matches and group collections that Execute answers. The patterns are
// translated in RegExpPattern.cpp and searched in RegExpMatching.cpp.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/AsciiCase.h"
#include "platform/win32/Com.h"
#include "platform/win32/ComClasses.h"
#include "platform/win32/RegExpMatching.h"

namespace com {

namespace {

// A 0-based index argument inside [0, count), as "Item" takes it.
std::optional<std::size_t> IndexArgument(std::span<const Variant> args, std::size_t count) {
  // Exactly one argument, and only a number or a boolean; a text such as "1" is refused.
  if (args.size() != 1) return std::nullopt;
  VariantType type = args[0].Type();
  if (type != VariantType::Int32 && type != VariantType::Double && type != VariantType::Bool) {
    return std::nullopt;
  }
  // Rounded to nearest by the current rounding mode, so 2.4 gives 2; with count 3, 2.6 rounds to 3
  // and is refused. The negated test also refuses NaN.
  double index = std::nearbyint(args[0].ToNumber());
  if (!(index >= 0) || index >= static_cast<double>(count)) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// A text argument; numbers and booleans read as their text, an empty value as an empty text.
std::optional<std::u16string> TextArgument(const Variant& value) {
  // Bytes and objects are refused; every other type is converted by ToWide.
  switch (value.Type()) {
    case VariantType::Bytes:
    case VariantType::Object:
      return std::nullopt;
    default:
      return value.ToWide();
  }
}

// Only the empty value and the numeric and boolean types are taken as a flag, so a text such as
// "True" is refused.
std::optional<bool> FlagArgument(const Variant& value) {
  switch (value.Type()) {
    case VariantType::Empty:
    case VariantType::Bool:
    case VariantType::Int32:
    case VariantType::Double:
      return value.ToBool();
    default:
      return std::nullopt;
  }
}

// The groups of one match in pattern order, read-only: Count and a 0-based Item, while every write
// and method call fails.
class SubMatches final : public Dispatch {
 public:
  explicit SubMatches(std::vector<std::optional<std::u16string>> groups)
      : groups_(std::move(groups)) {}

  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Count") && args.empty()) {
      result = static_cast<std::int32_t>(groups_.size());
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Item")) {
      auto index = IndexArgument(args, groups_.size());
      if (!index) return false;
      // A group that took no part in the match is an empty value.
      if (groups_[*index]) {
        result = Variant(*groups_[*index]);
      } else {
        result = Variant();
      }
      return true;
    }
    return false;
  }
  bool PutProperty(std::string_view, const Variant&) override { return false; }
  bool CallMethod(std::string_view, std::span<const Variant>, Variant&) override { return false; }

 private:
  std::vector<std::optional<std::u16string>> groups_;
};

// One match as Execute built it: its text, its start in code units and its groups, wrapped once in
// the constructor as a SubMatches object rather than on each read.
class Match final : public Dispatch {
 public:
  Match(std::u16string value, std::size_t firstIndex,
        std::vector<std::optional<std::u16string>> groups)
      : value_(std::move(value)),
        firstIndex_(static_cast<std::int32_t>(firstIndex)),
        subMatches_(std::make_shared<SubMatches>(std::move(groups))) {}

  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    // No property of a match takes arguments.
    if (!args.empty()) return false;
    if (EqualsIgnoringAsciiCase(name, "Value")) {
      result = value_;
    } else if (EqualsIgnoringAsciiCase(name, "FirstIndex")) {
      result = firstIndex_;
    } else if (EqualsIgnoringAsciiCase(name, "SubMatches")) {
      result = ObjectRef(subMatches_);
    } else {
      return false;
    }
    return true;
  }
  bool PutProperty(std::string_view, const Variant&) override { return false; }
  bool CallMethod(std::string_view, std::span<const Variant>, Variant&) override { return false; }

 private:
  std::u16string value_;
  std::int32_t firstIndex_;
  ObjectRef subMatches_;
};

// The matches of one Execute in the order FindAll found them; Item answers the stored Match object
// itself.
class MatchCollection final : public Dispatch {
 public:
  explicit MatchCollection(std::vector<ObjectRef> matches) : matches_(std::move(matches)) {}

  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Count") && args.empty()) {
      result = static_cast<std::int32_t>(matches_.size());
      return true;
    }
    if (EqualsIgnoringAsciiCase(name, "Item")) {
      auto index = IndexArgument(args, matches_.size());
      if (!index) return false;
      result = matches_[*index];
      return true;
    }
    return false;
  }
  bool PutProperty(std::string_view, const Variant&) override { return false; }
  bool CallMethod(std::string_view, std::span<const Variant>, Variant&) override { return false; }

 private:
  std::vector<ObjectRef> matches_;
};

// The scripting object: PutProperty fills properties_, and each Execute or Replace passes them to
// FindAll, which compiles the pattern anew on every call, so a changed Pattern or flag takes
// effect at the next call.
class RegExp final : public Dispatch {
 public:
  bool GetProperty(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (!args.empty()) return false;
    if (EqualsIgnoringAsciiCase(name, "Pattern")) {
      result = properties_.pattern;
    } else if (bool* flag = Flag(name)) {
      result = *flag;
    } else {
      return false;
    }
    return true;
  }

  bool PutProperty(std::string_view name, const Variant& value) override {
    if (EqualsIgnoringAsciiCase(name, "Pattern")) {
      auto text = TextArgument(value);
      if (!text) return false;
      properties_.pattern = std::move(*text);
      return true;
    }
    // Name and value are both checked before the write, so a refused value leaves the flag as it
    // was.
    bool* flag = Flag(name);
    auto on = FlagArgument(value);
    if (!flag || !on) return false;
    *flag = *on;
    return true;
  }

  // Execute takes exactly one argument and Replace exactly two; any other count fails the call.
  bool CallMethod(std::string_view name, std::span<const Variant> args, Variant& result) override {
    if (EqualsIgnoringAsciiCase(name, "Execute") && args.size() == 1)
      return Execute(args[0], result);
    if (EqualsIgnoringAsciiCase(name, "Replace") && args.size() == 2)
      return Replace(args[0], args[1], result);
    return false;
  }

 private:
  // Points into properties_, so reading and writing a flag share one name lookup; null for any
  // other name.
  bool* Flag(std::string_view name) {
    if (EqualsIgnoringAsciiCase(name, "IgnoreCase")) return &properties_.ignoreCase;
    if (EqualsIgnoringAsciiCase(name, "Global")) return &properties_.global;
    if (EqualsIgnoringAsciiCase(name, "Multiline")) return &properties_.multiline;
    return nullptr;
  }

  // For subject "abcab" and pattern "ab" with Global, this answers two matches, both with Value
  // "ab", at FirstIndex 0 and 3; without Global it answers only the first.
  bool Execute(const Variant& subjectArgument, Variant& result) const {
    auto subject = TextArgument(subjectArgument);
    if (!subject) return false;
    // A pattern that does not compile or a matcher failure fails the call; no match at all still
    // answers a collection whose Count is 0.
    auto found = FindAll(properties_, *subject);
    if (!found) return false;
    std::vector<ObjectRef> matches;
    matches.reserve(found->size());
    // The groups are moved out of the local results, which are not read again.
    for (Found& match : *found) {
      matches.push_back(
          std::make_shared<Match>(subject->substr(match.start, match.end - match.start),
                                  match.start, std::move(match.groups)));
    }
    result = ObjectRef(std::make_shared<MatchCollection>(std::move(matches)));
    return true;
  }

  // Both arguments must be texts. ReplaceAll expands $1 to $9, $& and $$ in the replacement, and
  // without Global only the first match is replaced, since FindAll then stops after one.
  bool Replace(const Variant& subjectArgument, const Variant& replacementArgument,
               Variant& result) const {
    auto subject = TextArgument(subjectArgument);
    auto replacement = TextArgument(replacementArgument);
    if (!subject || !replacement) return false;
    auto found = FindAll(properties_, *subject);
    if (!found) return false;
    result = ReplaceAll(*subject, *found, *replacement);
    return true;
  }

  RegExpProperties properties_;
};

}  // namespace

// A new object starts with an empty pattern and all three flags off.
ObjectRef CreateRegExpObject() { return std::make_shared<RegExp>(); }

}  // namespace com
