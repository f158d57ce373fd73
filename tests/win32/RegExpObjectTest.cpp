// The "VBScript.RegExp" object through late binding, below RegexMatcher.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Com.h"

namespace com {
namespace {

using MatchList = std::vector<std::pair<std::u16string, int>>;

// A pattern searched for globally in a subject, and the matches it finds.
struct MatchCase {
  // Printed with a failing expectation to tell the cases apart.
  const char* name;
  std::u16string pattern, subject;
  // Copied into the IgnoreCase and Multiline properties; Global is always on in ExpectMatches.
  bool ignoreCase, multiline;
  MatchList matches;
};

class RegExpObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM is initialised first because CreateObject answers null without it, as the ComObjects
    // test shows; ProgIDs match in any case, so the lower-case one works.
    CoInitialize(nullptr);
    regex_ = CreateObject("vbscript.regexp");
    ASSERT_NE(regex_, nullptr);
  }
  void TearDown() override {
    // The object is released while COM is still initialised.
    regex_.reset();
    CoUninitialize();
  }

  // Sets all four properties on every call, since the one object keeps its settings between calls
  // and a previous case's IgnoreCase or Multiline would otherwise carry over.
  ObjectRef Execute(const std::u16string& pattern, const std::u16string& subject,
                    bool global = true, bool ignoreCase = false, bool multiline = false) {
    PutProperty(regex_, "Pattern", Variant(pattern));
    PutProperty(regex_, "Global", global);
    PutProperty(regex_, "IgnoreCase", ignoreCase);
    PutProperty(regex_, "Multiline", multiline);
    return CallMethod(regex_, "Execute", {Variant(subject)}).ToObject();
  }

  // Each match as its value and FirstIndex.
  MatchList Matches(const ObjectRef& collection) {
    MatchList out;
    // Count is read once, and Item takes indexes from 0 to Count - 1; FailuresAreQuiet shows that
    // the index Count answers empty.
    int count = static_cast<int>(GetProperty(collection, "Count").ToNumber());
    for (int i = 0; i < count; ++i) {
      ObjectRef match = GetProperty(collection, "Item", {i}).ToObject();
      out.emplace_back(GetProperty(match, "Value").ToWide(),
                       static_cast<int>(GetProperty(match, "FirstIndex").ToNumber()));
    }
    return out;
  }

  void ExpectMatches(std::span<const MatchCase> cases) {
    for (const MatchCase& c : cases) {
      // Global is forced on so every match is listed, not just the first.
      EXPECT_EQ(Matches(Execute(c.pattern, c.subject, true, c.ignoreCase, c.multiline)), c.matches)
          << c.name;
    }
  }

  ObjectRef regex_;
};

TEST_F(RegExpObject, JavaScriptStyleMatching) {
  // In "a*" on "baaa", only the empty match fits at 0 before b, so the search moves on one unit;
  // at 1 it takes "aaa", and the end at 4 gives one more empty match.
  const MatchCase cases[] = {
      {"empty matches move on by one",
       u"a*",
       u"baaa",
       false,
       false,
       {{u"", 0}, {u"aaa", 1}, {u"", 4}}},
      {"\\w is ASCII", u"\\w+", u"\u00E9\u4E2Dab_1", false, false, {{u"ab_1", 2}}},
      {"$ only at the very end", u"a$", u"a\n", false, false, {}},
      {"$ before a line feed in multi-line", u"a$", u"a\nba", false, true, {{u"a", 0}, {u"a", 3}}},
      {"FirstIndex counts code units", u"b", u"\u4E2D\u6587b", false, false, {{u"b", 2}}},
      {"\\u escape", u"\\u4E2D", u"x\u4E2D", false, false, {{u"\u4E2D", 1}}},
      {"empty class [^] takes anything", u"a[^]b", u"a\nb", false, false, {{u"a\nb", 0}}},
      {"unset back reference matches empty", u"(x)?\\1y", u"y", false, false, {{u"y", 0}}},
  };
  ExpectMatches(cases);
}

// The script engine's own rules where they part from PCRE2's defaults: case folds by Unicode,
// CR, LF, U+2028 and U+2029 end lines (CR LF is one break), and "\v" is the vertical tab.
TEST_F(RegExpObject, ScriptDialect) {
  // In "$ once at CR LF", "a\r\nb" has a line end before the CR at 1 and the end at 4, but none
  // between CR and LF at 2. "^ once at CR LF" likewise finds 0 and 3 only, while CR CR is two
  // breaks, so "^" fits at 0, 1 and 2.
  const MatchCase cases[] = {
      {"full-width letters fold",
       u"\uFF41+",
       u"x\uFF21\uFF41",
       true,
       false,
       {{u"\uFF21\uFF41", 1}}},
      {"Greek letters fold", u"\u03B1", u"\u0391", true, false, {{u"\u0391", 0}}},
      {"Latin-1 letters fold", u"\u00E9", u"\u00C9", true, false, {{u"\u00C9", 0}}},
      {"a class folds", u"[\u03B1-\u03C9]+", u"\u0391\u03B2", true, false, {{u"\u0391\u03B2", 0}}},
      {"no folding when case counts", u"\uFF41", u"\uFF21", false, false, {}},
      {"\\w stays ASCII when case is ignored", u"\\w", u"\u00E9", true, false, {}},
      {"[^\\w] takes a letter outside ASCII", u"[^\\w]", u"\u00E9", true, false, {{u"\u00E9", 0}}},
      {"^ after a CR", u"^b", u"a\rb", false, true, {{u"b", 2}}},
      {"$ before the CR of CR LF", u"a$", u"a\r\nb", false, true, {{u"a", 0}}},
      {"$ once at CR LF", u"$", u"a\r\nb", false, true, {{u"", 1}, {u"", 4}}},
      {"^ once at CR LF", u"^", u"a\r\nb", false, true, {{u"", 0}, {u"", 3}}},
      {"^ after CR CR", u"^", u"\r\r", false, true, {{u"", 0}, {u"", 1}, {u"", 2}}},
      {"U+2028 and U+2029 end lines", u"^b$", u"a\u2028b\u2029c", false, true, {{u"b", 2}}},
      {"$ is the end alone without multi-line", u"a$", u"a\r", false, false, {}},
      {"^ is the start alone without multi-line", u"^b", u"a\u2028b", false, false, {}},
      {". stops at CR", u"a.b", u"a\rb", false, false, {}},
      {". stops at U+2028", u"a.b", u"a\u2028b", false, false, {}},
      {". stops at U+2029", u"a.b", u"a\u2029b", false, true, {}},
      {". takes VT, FF and NEL", u"a...b", u"a\v\f\u0085b", false, true, {{u"a\v\f\u0085b", 0}}},
      {"escaped and class dots are dots", u"\\.[.]", u"a..", false, false, {{u"..", 1}}},
      {"^ and $ in a class are themselves", u"[$^]+", u"a$^", false, true, {{u"$^", 1}}},
      {"a POSIX class does not end the class",
       u"[[:digit:].]+",
       u"a1.2",
       false,
       false,
       {{u"1.2", 1}}},
      {"\\v is not a line feed", u"\\v", u"\n\r\f\u2028", false, false, {}},
      {"\\v is the vertical tab", u"a\\vb", u"a\vb", false, false, {{u"a\vb", 0}}},
      {"[\\v] is the vertical tab", u"[\\v]+", u"\n\v\r", false, false, {{u"\v", 1}}},
      {"[^\\v] takes a line feed", u"[^\\v]", u"\v\n", false, false, {{u"\n", 1}}},
      {"an escaped backslash before v", u"\\\\v", u"\\v", false, false, {{u"\\v", 0}}},
      {"a surrogate pair by escapes",
       u"\\uD83D\\uDE00",
       u"a\U0001F600",
       false,
       false,
       {{u"\U0001F600", 1}}},
      {"empty matches step over a surrogate pair",
       u"x*",
       u"\U0001F600",
       false,
       false,
       {{u"", 0}, {u"", 2}}},
      {"a lone surrogate is passed by",
       u"b",
       u"\xD800"
       u"b",
       false,
       false,
       {{u"b", 1}}},
  };
  ExpectMatches(cases);
}

// Half a surrogate pair in the subject is a unit that nothing matches and no match crosses,
// wherever it stands, in short subjects and in long ones searched from many start positions.
TEST_F(RegExpObject, BrokenSurrogatesAreBarriers) {
  // In "matches on both sides", the a, high half, a, low half, a sit at 0 to 4, so the three
  // matches fall at 0, 2 and 4, and the halves between them stay unmatched.
  const MatchCase cases[] = {
      {". does not take it",
       u"a.b",
       u"a\xD800"
       u"b",
       false,
       false,
       {}},
      {"a negated class does not take it",
       u"[^x]+",
       u"ab\xDC00"
       u"cd",
       false,
       false,
       {{u"ab", 0}, {u"cd", 3}}},
      {"matches on both sides",
       u"a",
       u"a\xD800"
       u"a\xDC00"
       u"a",
       false,
       false,
       {{u"a", 0}, {u"a", 2}, {u"a", 4}}},
      {"empty matches step over it", u"x*", u"\xD800", false, false, {{u"", 0}, {u"", 1}}},
      {"$ is not before it", u"a$", u"a\xD800", false, false, {}},
      {"a look-behind does not reach past it",
       u"(?<=a)b",
       u"a\xD800"
       u"b",
       false,
       false,
       {}},
      {"a look-behind beside it",
       u"(?<=a)b",
       u"ab\xD800"
       u"ab",
       false,
       false,
       {{u"b", 1}, {u"b", 4}}},
      {"a look-ahead does not see past it", u"a(?=\\D)", u"a\xDC00", false, false, {}},
      {"\\b beside it",
       u"\\bb",
       u"\xD800"
       u"b",
       false,
       false,
       {{u"b", 1}}},
      {"a whole pair after a low half",
       u".",
       u"\xDC00\U0001F600",
       false,
       false,
       {{u"\U0001F600", 1}}},
      {"halves in the wrong order", u".", u"\xDE00\xD83D", false, false, {}},
      {"case folds beside it",
       u"A",
       u"a\xD800"
       u"A",
       true,
       false,
       {{u"a", 0}, {u"A", 2}}},
  };
  ExpectMatches(cases);

  // Long subjects: runs of a between halves, and a run of 16 Ki units whose end is a half.
  std::u16string runs;
  MatchList expected;
  // Run lengths cycle from 1 to 7, and the separator alternates between a high and a low half.
  // Each expected FirstIndex is the length before the run is added, so the first three runs start
  // at 0, 2 and 5.
  for (int i = 0; i < 2000; ++i) {
    expected.emplace_back(std::u16string(static_cast<size_t>(i % 7 + 1), u'a'),
                          static_cast<int>(runs.size()));
    runs.append(static_cast<size_t>(i % 7 + 1), u'a');
    runs.push_back(i % 2 == 0 ? u'\xD800' : u'\xDC00');
  }
  EXPECT_EQ(Matches(Execute(u"a+", runs)), expected);
  // Matches that end at a half, which the matcher treats as an end of its own.
  std::u16string spaced;
  MatchList spaces;
  // Each round adds "a", 1 to 5 spaces and a low half, so "[^a]+" takes exactly the spaces and
  // stops at the half: " " at 1, then "  " at 4 after the "a" at 3.
  for (int i = 0; i < 2000; ++i) {
    spaced.push_back(u'a');
    spaces.emplace_back(std::u16string(static_cast<size_t>(i % 5 + 1), u' '),
                        static_cast<int>(spaced.size()));
    spaced.append(static_cast<size_t>(i % 5 + 1), u' ');
    spaced.push_back(u'\xDC00');
  }
  EXPECT_EQ(Matches(Execute(u"[^a]+", spaced)), spaces);
  // A look-ahead that reaches the end of a long subject, past any window of it.
  std::u16string ahead(3000, u'a');
  ahead += u"z\xD800";
  ObjectRef each = Execute(u"a(?=a*z)", ahead);
  ASSERT_EQ(GetProperty(each, "Count").ToNumber(), 3000);
  EXPECT_EQ(GetProperty(GetProperty(each, "Item", {2999}).ToObject(), "FirstIndex").ToNumber(),
            2999);
  // 16384 units with the last one made a half leave 16383 a, matched at 0 to 16382, so the last
  // Item has index 16382.
  std::u16string tail(16 * 1024, u'a');
  tail.back() = u'\xD800';
  ObjectRef found = Execute(u"a", tail);
  ASSERT_EQ(GetProperty(found, "Count").ToNumber(), 16 * 1024 - 1);
  ObjectRef last = GetProperty(found, "Item", {16 * 1024 - 2}).ToObject();
  EXPECT_EQ(GetProperty(last, "FirstIndex").ToNumber(), 16 * 1024 - 2);
}

TEST_F(RegExpObject, ReplaceExpandsGroupsMatchAndDollar) {
  // In "$$1 $1 $2 $0 $", "$$" yields one "$", so "$$1" stays "$1"; $1 is "a", while $2 with only
  // one group, $0 and a lone $ are kept as written. An unset group gives empty text, and x* has
  // empty matches at 0, 1 and 2 of "ab", giving "-a-b-".
  const struct {
    std::u16string pattern, subject, replacement, expected;
    bool global;
  } cases[] = {
      {u"(\\w+)@(\\w+)", u"me@host you@there", u"$2 at $1", u"host at me there at you", true},
      {u"o", u"foo", u"[$&]", u"f[o][o]", true},
      {u"o", u"foo", u"0", u"f0o", false},
      {u"(a)", u"a", u"$$1 $1 $2 $0 $", u"$1 a $2 $0 $", true},
      {u"(a)|(b)", u"b", u"<$1>", u"<>", true},
      {u"x*", u"ab", u"-", u"-a-b-", true},
  };
  // Only Pattern and Global are set; IgnoreCase and Multiline stay as the fresh object from SetUp
  // has them.
  for (const auto& c : cases) {
    PutProperty(regex_, "Pattern", Variant(c.pattern));
    PutProperty(regex_, "Global", c.global);
    Variant result = CallMethod(regex_, "Replace", {Variant(c.subject), Variant(c.replacement)});
    // A failing case is named only by its pattern's length.
    EXPECT_EQ(result.ToWide(), c.expected) << c.pattern.size();
  }
}

TEST_F(RegExpObject, FailuresAreQuiet) {
  // Singleline is a name the object does not have: putting it answers false and reading it answers
  // an empty Variant, and the other failing calls below answer an empty Variant as well.
  EXPECT_FALSE(PutProperty(regex_, "Singleline", true));
  EXPECT_TRUE(GetProperty(regex_, "Singleline").IsEmpty());
  EXPECT_TRUE(CallMethod(regex_, "Test", {Variant(u"a")}).IsEmpty());
  EXPECT_FALSE(PutProperty(regex_, "Global", Variant(std::vector<std::uint8_t>{1})));
  EXPECT_TRUE(CallMethod(regex_, "Execute").IsEmpty());
  EXPECT_TRUE(CallMethod(regex_, "Execute", {Variant(ObjectRef(regex_))}).IsEmpty());

  // An unclosed class makes the pattern fail, so Execute and Replace both answer empty.
  PutProperty(regex_, "Pattern", Variant(u"[a"));
  EXPECT_TRUE(CallMethod(regex_, "Execute", {Variant(u"a")}).IsEmpty());
  EXPECT_TRUE(CallMethod(regex_, "Replace", {Variant(u"a"), Variant(u"b")}).IsEmpty());

  ObjectRef matches = Execute(u"(a)", u"aa");
  ASSERT_NE(matches, nullptr);
  // The collection holds two matches, so 2 and -1 are out of range; a string index and a missing
  // index are refused too.
  EXPECT_TRUE(GetProperty(matches, "Item", {2}).IsEmpty());
  EXPECT_TRUE(GetProperty(matches, "Item", {-1}).IsEmpty());
  EXPECT_TRUE(GetProperty(matches, "Item", {Variant(u"0")}).IsEmpty());
  EXPECT_TRUE(GetProperty(matches, "Item").IsEmpty());
  EXPECT_TRUE(GetProperty(nullptr, "Count").IsEmpty());
}

TEST_F(RegExpObject, PropertiesReadBack) {
  // A fresh object reads Global as false, shown as "0" through ToAnsi, and Pattern as empty;
  // property names match in any case.
  EXPECT_EQ(GetProperty(regex_, "Global").ToAnsi(), "0");
  EXPECT_EQ(GetProperty(regex_, "Pattern").ToWide(), u"");
  EXPECT_TRUE(PutProperty(regex_, "IGNORECASE", true));
  EXPECT_TRUE(GetProperty(regex_, "ignorecase").ToBool());
  EXPECT_TRUE(PutProperty(regex_, "Pattern", Variant::FromAnsi("中")));
  EXPECT_EQ(GetProperty(regex_, "Pattern").ToAnsi(), "中");
}

TEST(ComObjects, MadeOnlyForKnownProgIdsWhileInitialised) {
  EXPECT_EQ(CreateObject("VBScript.RegExp"), nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A second CoInitialize on the thread answers S_FALSE and needs its own CoUninitialize: after
  // the first CoUninitialize objects are still made, and after the second they are not.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_NE(CreateObject("VBScript.RegExp"), nullptr);
  EXPECT_NE(CreateObject("ADODB.STREAM"), nullptr);
  // The file-system ProgID and an empty name answer null.
  EXPECT_EQ(CreateObject("Scripting.FileSystemObject"), nullptr);
  EXPECT_EQ(CreateObject(""), nullptr);
  CoUninitialize();
  EXPECT_NE(CreateObject("VBScript.RegExp"), nullptr);
  CoUninitialize();
  CoUninitialize();  // one too many is ignored
  EXPECT_EQ(CreateObject("VBScript.RegExp"), nullptr);
  // The ignored extra CoUninitialize leaves the count at zero, so the next CoInitialize answers
  // S_OK again.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(Variant, ReadsAsOtherKinds) {
  EXPECT_EQ(Variant(false).ToAnsi(), "0");
  // True only has to read as something other than "0".
  EXPECT_NE(Variant(true).ToAnsi(), "0");
  EXPECT_EQ(Variant(std::int32_t{-7}).ToAnsi(), "-7");
  EXPECT_EQ(Variant(2.5).ToAnsi(), "2.5");
  EXPECT_EQ(Variant(u"12").ToNumber(), 12);
  // A string with trailing non-digits converts to 0, not to its leading number.
  EXPECT_EQ(Variant(u"1x").ToNumber(), 0);
  EXPECT_EQ(Variant().ToAnsi(), "");
  EXPECT_EQ(Variant::FromAnsi("补丁").ToWide(), u"\u8865\u4E01");
  // A byte array reads as empty ANSI text, and a string reads as no object.
  EXPECT_EQ(Variant(std::vector<std::uint8_t>{1, 2}).ToAnsi(), "");
  EXPECT_EQ(Variant(u"x").ToObject(), nullptr);
}

}  // namespace
}  // namespace com
