#pragma once
// A regular expression run over a text by the scripting component "VBScript.RegExp".
// Execute sets the options and the pattern and runs it; the other operations read what the
// last Execute left. Match and group numbers count from 1; a failure of the component is
// quiet and reads as 0 or an empty text.

#include <cstdint>

#include "platform/text/Text.h"
#include "platform/win32/Variant.h"

namespace web {

class RegexMatcher {
 public:
  // Runs Init: COM is initialised for the object's life on this thread.
  RegexMatcher();
  // A copy refers to the same component objects and initialises COM for itself, so that
  // its own teardown stays paired.
  RegexMatcher(const RegexMatcher& other);
  RegexMatcher& operator=(const RegexMatcher&) = delete;
  virtual ~RegexMatcher();

  // True when the component answered with a match collection, also one without matches;
  // false when it could not be made or refused the pattern. With quoteReplacement every
  // "#引号" in the pattern stands for a double quote.
  virtual bool Execute(const text::Text& pattern, const text::Text& subject,
                       bool caseSensitive = false, bool multiLine = true, bool global = true,
                       bool quoteReplacement = false);
  virtual void Reserved();
  // The pattern the component holds; empty before the first Execute.
  virtual text::Text Pattern();
  // The subject of the last Execute with its matches replaced; "$1" to "$9", "$&" and "$$"
  // in the replacement stand for a group, the match and a dollar sign.
  virtual text::Text Replace(const text::Text& replacement);
  virtual std::int32_t MatchCount();
  // The text of match n. `position`, when given, receives the match's byte offset as found
  // by searching the subject from its FirstIndex; -2 when that search misses.
  virtual text::Text MatchText(std::int32_t n, std::int32_t* position = nullptr);
  // The text of group m of match n; empty for a group that took no part in the match.
  virtual text::Text SubmatchText(std::int32_t n, std::int32_t m, std::int32_t* position = nullptr);
  // The number of groups of the first match.
  virtual std::int32_t SubmatchCount();

  void Init();
  // Releases the component objects and the subject and uninitialises COM.
  void Teardown();

 private:
  // Byte offset of `text` found in the subject from `match`'s FirstIndex, as MatchText says.
  std::int32_t PositionOf(const com::ObjectRef& match, const text::Text& text);

  com::ObjectRef regex_;
  com::ObjectRef matches_;
  com::Variant subject_;
  bool comInitialised_ = false;
};

}  // namespace web
