#pragma once
// Private to the "VBScript.RegExp" object: its searches and replacements over PCRE2's 16-bit
// library. Subjects are UTF-16 texts; positions and lengths count code units.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace com {

// What the object's properties set for a search.
struct RegExpProperties {
  std::u16string pattern;
  bool ignoreCase = false;
  bool global = false;
  bool multiline = false;
};

// One match: where it starts and ends in the subject, and each group's text (none for a
// group that took no part in it).
struct Found {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::u16string>> groups;
};

// Every match in order, or only the first one without global; nullopt when the pattern
// does not compile or the matcher gives up.
std::optional<std::vector<Found>> FindAll(const RegExpProperties& properties,
                                          const std::u16string& subject);

// The subject with each match replaced by the replacement, in which $1 to $9 (a group), $&
// (the match) and $$ (a dollar sign) are put in; any other dollar sign stays as it is.
std::u16string ReplaceAll(const std::u16string& subject, const std::vector<Found>& found,
                          const std::u16string& replacement);

}  // namespace com
