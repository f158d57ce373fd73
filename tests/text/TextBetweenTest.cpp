/*
 * Parameterized tests of TextBetween. It returns the bytes after the first start marker, searched
 * from the given position, up to the next end marker, and gives empty when either marker is
 * missing. Blanks and line breaks stay in the piece. "#引号" in a marker matches a double quote. The
 * search follows the double-byte rule, so a marker never matches on the second byte of a
 * character.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text/TextBetween.h"

namespace {

struct BetweenCase {
  const char* name;
  std::string text;
  std::string startMarker;
  std::string endMarker;
  int startPosition;
  bool ignoreCase;
  std::string expected;
};

// gtest prints a parameter with this, so a failing case shows its name rather than the struct's
// bytes.
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, TakesThePieceBetweenTheMarkers) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(text::TextBetween(c.text, c.startMarker, c.endMarker, c.startPosition, c.ignoreCase),
            c.expected)
      << c.name;
}

// "RHVN:" occurs first inside the QRTZ link, so its piece runs from there across a line break to
// "#RHVN". Tags differ in case from the markers used in the case-ignoring check.
const char kList[] =
    "公告\r\nQRTZ:https://h/a?x=RHVN:1#QRTZ\r\nRHVN:https://h/r#RHVN\r\n"
    "VMKA:#VMKA\r\nlpnx:https://h/l#lpnx\r\n<a>update.exe V.2.1</a>";

// An empty start marker matches at the beginning, and an empty end marker gives empty. A lead byte
// keeps the "#" after it from starting a quote marker. Position 3 lies past the first "a:", so the
// second one is used.
INSTANTIATE_TEST_SUITE_P(
    Markers, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"both markers", "xAB:abc#ABy", "AB:", "#AB", 0, false, "abc"},
        BetweenCase{"end marker missing", "xAB:abc", "AB:", "#AB", 0, false, ""},
        BetweenCase{"start marker missing", "xabc#ABy", "AB:", "#AB", 0, false, ""},
        BetweenCase{"category link", kList, "QRTZ:", "#QRTZ", 0, false, "https://h/a?x=RHVN:1"},
        BetweenCase{"first occurrence inside an earlier link", kList, "RHVN:", "#RHVN", 0, false,
                    "1#QRTZ\r\nRHVN:https://h/r"},
        BetweenCase{"empty section", kList, "VMKA:", "#VMKA", 0, false, ""},
        BetweenCase{"tags compare exactly", kList, "LPNX:", "#LPNX", 0, false, ""},
        BetweenCase{"ignoring case", kList, "LPNX:", "#LPNX", 0, true, "https://h/l"},
        BetweenCase{"version", kList, "exe V.", "</a>", 0, false, "2.1"},
        BetweenCase{"category tag", "汉字卡【QRTZ】", "【", "】", 0, false, "QRTZ"},
        BetweenCase{"cookie", "Set-Cookie: a=1; path=/", "Set-Cookie:", ";", 0, false, " a=1"},
        BetweenCase{"blanks and line breaks belong to the piece", "<v> 1\r\n</v>", "<v>", "</v>", 0,
                    false, " 1\r\n"},
        BetweenCase{"quote marker", "k=\"v\";", "k=#引号", "#引号", 0, false, "v"},
        BetweenCase{"quote then x", "a\"xb\"y", "#引号x", "#引号", 0, false, "b"},
        BetweenCase{"quote marker between other text", "[\"]in[\"]", "[#引号]", "[#引号]", 0, false,
                    "in"},
        BetweenCase{"no replacement inside a character", "\xB0#引号x|", "\xB0#引号", "|", 0, false,
                    "x"},
        BetweenCase{"no match on a second byte", "\x81\x40:a:b;", "@:", ";", 0, false, ""},
        BetweenCase{"empty start marker", "abc#x", "", "#", 0, false, "abc"},
        BetweenCase{"empty end marker", "abc#x", "a", "", 0, false, ""},
        BetweenCase{"end right after start", "ab#x", "b", "#", 0, false, ""},
        BetweenCase{"from a start position", "a:1;a:2;", "a:", ";", 3, false, "2"},
        BetweenCase{"start position past the end", "a:1;", "a:", ";", 9, false, ""},
        BetweenCase{"empty text", "", "a", "b", 0, false, ""}));

}  // namespace
