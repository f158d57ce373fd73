/*
 * Runs a regular expression through the scripting component "VBScript.RegExp" over COM and reads
 * its matches back as code page texts. Construction initialises COM for the object, and Teardown
 * releases the component objects before uninitialising it. Execute creates a fresh component on
 * each call and keeps both the match collection and the subject as a wide variant. The match,
 * group and position readers and Replace all work on what that last Execute kept.
 */
#include "web/RegexMatcher.h"

#include "platform/win32/Com.h"
#include "web/ComInitialize.h"

namespace web {

namespace {

// Returns 0 for NaN and for values outside the int32 range, and otherwise truncates toward zero;
// for example 2147483647.5 gives 2147483647.
std::int32_t ToInt(const com::Variant& value) {
  double number = value.ToNumber();
  if (!(number > INT32_MIN - 1.0 && number < INT32_MAX + 1.0)) return 0;
  return static_cast<std::int32_t>(number);
}

}  // namespace

RegexMatcher::RegexMatcher() { Init(); }

// The flag is not copied and starts false, so Init really initialises COM for the copy.
RegexMatcher::RegexMatcher(const RegexMatcher& other)
    : regex_(other.regex_), matches_(other.matches_), subject_(other.subject_) {
  Init();
}

RegexMatcher::~RegexMatcher() { Teardown(); }

void RegexMatcher::Init() {
  if (comInitialised_) return;
  ComInitialize();
  comInitialised_ = true;
}

// The objects are released while COM is still initialised, and the flag keeps a Teardown followed
// by the destructor from uninitialising twice.
void RegexMatcher::Teardown() {
  regex_.reset();
  matches_.reset();
  subject_.Clear();
  if (!comInitialised_) return;
  comInitialised_ = false;
  ComUninitialize();
}

bool RegexMatcher::Execute(const text::Text& pattern, const text::Text& subject, bool caseSensitive,
                           bool multiLine, bool global, bool quoteReplacement) {
  // Both are cleared first, so a failed creation or a refused pattern leaves nothing from the
  // previous run.
  regex_.reset();
  matches_.reset();
  regex_ = com::CreateObject("VBScript.RegExp");
  com::PutProperty(regex_, "IgnoreCase", !caseSensitive);
  com::PutProperty(regex_, "Multiline", multiLine);
  // The component has no such member: the write fails quietly and "." still stops at a
  // line feed.
  com::PutProperty(regex_, "Singleline", true);
  com::PutProperty(regex_, "Global", global);
  text::Text written = quoteReplacement ? text::ReplaceAll(pattern, "#引号", "\"") : pattern;
  com::PutProperty(regex_, "Pattern", com::Variant::FromAnsi(written));
  // The subject is kept so that Replace and PositionOf work on the same text that was matched.
  subject_ = com::Variant::FromAnsi(subject);
  matches_ = com::CallMethod(regex_, "Execute", {subject_}).ToObject();
  return matches_ != nullptr;
}

void RegexMatcher::Reserved() {}

text::Text RegexMatcher::Pattern() {
  if (!regex_) return {};
  return com::GetProperty(regex_, "Pattern").ToAnsi();
}

text::Text RegexMatcher::Replace(const text::Text& replacement) {
  com::Variant with = com::Variant::FromAnsi(replacement);
  // This uses the last Execute's options, so with global false only the first match is replaced.
  return com::CallMethod(regex_, "Replace", {subject_, with}).ToAnsi();
}

std::int32_t RegexMatcher::MatchCount() { return ToInt(com::GetProperty(matches_, "Count")); }

std::int32_t RegexMatcher::PositionOf(const com::ObjectRef& match, const text::Text& text) {
  text::Text subject = subject_.ToAnsi();
  // FirstIndex counts the component's wide characters while the search counts bytes, so
  // the search may start before the match, or miss it after double-byte characters.
  int start = ToInt(com::GetProperty(match, "FirstIndex"));
  // The byte search follows the same case rule that the component was given.
  bool ignoreCase = com::GetProperty(regex_, "IgnoreCase").ToAnsi() != "0";
  // FindText counts from 1, so subtracting 1 gives a 0-based offset; a FirstIndex of 0 searches
  // from byte 1 and yields 0 when the match is there.
  return text::FindText(subject, text, start < 1 ? 1 : start, ignoreCase) - 1;
}

text::Text RegexMatcher::MatchText(std::int32_t n, std::int32_t* position) {
  // The component's Item counts from 0 while n counts from 1.
  com::ObjectRef match =
      com::GetProperty(matches_, "Item", {static_cast<double>(n) - 1}).ToObject();
  text::Text text = com::GetProperty(match, "Value").ToAnsi();
  if (position) *position = PositionOf(match, text);
  return text;
}

text::Text RegexMatcher::SubmatchText(std::int32_t n, std::int32_t m, std::int32_t* position) {
  com::ObjectRef match =
      com::GetProperty(matches_, "Item", {static_cast<double>(n) - 1}).ToObject();
  com::ObjectRef groups = com::GetProperty(match, "SubMatches").ToObject();
  text::Text text = com::GetProperty(groups, "Item", {static_cast<double>(m) - 1}).ToAnsi();
  if (position) *position = PositionOf(match, text);
  return text;
}

std::int32_t RegexMatcher::SubmatchCount() {
  // Item 0 is the first match.
  com::ObjectRef match = com::GetProperty(matches_, "Item", {0}).ToObject();
  com::ObjectRef groups = com::GetProperty(match, "SubMatches").ToObject();
  return ToInt(com::GetProperty(groups, "Count"));
}

}  // namespace web
