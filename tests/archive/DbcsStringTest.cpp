// The double-byte path text: counting, cutting and comparing by characters.

#include <gtest/gtest.h>

#include <string>

#include "archive/DbcsString.h"
#include "platform/win32/GlobalMemoryTesting.h"

namespace {

// a, b, 中 (0xD6 0xD0), c
constexpr char kMixed[] =
    "ab\xD6\xD0"
    "c";
// A text that ends in 乗 (0x81 0x5C), whose second byte is the code of "\".
constexpr char kEndsInJou[] = "dir\\\x81\x5C";

std::string TextOf(const DbcsString& s) { return s.Text() != nullptr ? s.Text() : "<none>"; }

class DbcsStringTest : public ::testing::Test {
 protected:
  // Puts allocation failure back to 0 after every test, whatever a test left set.
  void TearDown() override { FailGlobalAllocForTesting(0); }
};

}  // namespace

TEST_F(DbcsStringTest, AssignCountsBytesAndCharacters) {
  DbcsString s;
  EXPECT_EQ(s.Assign(kMixed), 1);
  // ByteLength counts the terminating zero: kMixed's five bytes give 6, and its four characters, 中
  // being two bytes, give 4.
  EXPECT_EQ(s.ByteLength(), 6);
  EXPECT_EQ(s.CharacterCount(), 4);
  EXPECT_EQ(s.Buffer(), s.Text());

  // An empty text frees the block, answers 0 and leaves every accessor at null or zero.
  EXPECT_EQ(s.Assign(""), 0);
  EXPECT_EQ(s.Text(), nullptr);
  EXPECT_EQ(s.Buffer(), nullptr);
  EXPECT_EQ(s.ByteLength(), 0);
  EXPECT_EQ(s.CharacterCount(), 0);
  EXPECT_EQ(s.Assign(nullptr), 0);

  // A text from the object's own block is copied before the block goes.
  s.Assign("abc");
  EXPECT_EQ(s.Assign(s.Text() + 1), 1);
  EXPECT_EQ(TextOf(s), "bc");
  EXPECT_EQ(s.AssignFrom(s), 1);
  EXPECT_EQ(TextOf(s), "bc");
}

TEST_F(DbcsStringTest, AppendKeepsTheObjectOnFailure) {
  DbcsString s;
  EXPECT_EQ(s.Append("ab"), 1) << "appending to an empty object assigns";
  EXPECT_EQ(TextOf(s), "ab");
  EXPECT_EQ(s.Append(""), 0);
  EXPECT_EQ(TextOf(s), "ab");
  // ab plus 中 is three characters in four bytes, five with the terminator.
  EXPECT_EQ(s.Append("\xD6\xD0"), 1);
  EXPECT_EQ(s.CharacterCount(), 3);
  EXPECT_EQ(s.ByteLength(), 5);

  // A failed Append keeps the old text, while a failed Assign has already dropped it.
  FailGlobalAllocForTesting(1);
  EXPECT_EQ(s.Append("x"), 0);
  EXPECT_EQ(TextOf(s), "ab\xD6\xD0");
  FailGlobalAllocForTesting(1);
  EXPECT_EQ(s.Assign("x"), 0);
  EXPECT_EQ(s.Text(), nullptr) << "a failed assignment leaves the object empty";
}

TEST_F(DbcsStringTest, MidAndRightNeverSplitACharacter) {
  DbcsString s;
  s.Assign(kMixed);
  // Positions count characters from 1: position 2 with count 2 covers b and both bytes of 中.
  struct Case {
    int position;
    int count;
    int result;
    std::string text;
  } cases[] = {
      {2, 2, 1, "b\xD6\xD0"},
      {3, 1, 1, "\xD6\xD0"},
      {4, 10, 1, "c"},             // past the end: up to the end
      {1, 1000000000, 1, kMixed},  // a huge count asks for no huge block
      {5, 1, 0, "<none>"},         // nothing left: the target is emptied
  };
  for (const Case& c : cases) {
    DbcsString target;
    target.Assign("old");
    EXPECT_EQ(s.Mid(target, c.position, c.count), c.result) << c.position << "," << c.count;
    EXPECT_EQ(TextOf(target), c.text) << c.position << "," << c.count;
  }

  DbcsString target;
  target.Assign("old");
  // Position 0 or count 0, a count beyond the characters for Right, or an empty source answer 0
  // and leave the target as it was.
  EXPECT_EQ(s.Mid(target, 0, 1), 0);
  EXPECT_EQ(s.Mid(target, 1, 0), 0);
  EXPECT_EQ(TextOf(target), "old") << "no caller passes these; the target is left alone";
  EXPECT_EQ(s.Right(target, 5), 0) << "more than the character count";
  EXPECT_EQ(TextOf(target), "old");
  DbcsString empty;
  EXPECT_EQ(empty.Mid(target, 1, 1), 0);
  EXPECT_EQ(TextOf(target), "old");

  DbcsString jou;
  jou.Assign(kEndsInJou);
  // Counting by lead bytes keeps 0x81 0x5C as one character, so its trailing 0x5C is not taken for
  // a backslash.
  ASSERT_EQ(jou.Right(target, 1), 1);
  EXPECT_EQ(TextOf(target), "\x81\x5C");
  EXPECT_EQ(target.EqualsText("\\", 1), 0) << "乗 is not a backslash";
  DbcsString slash;
  slash.Assign("dir\\");
  ASSERT_EQ(slash.Right(target, 1), 1);
  EXPECT_EQ(target.EqualsText("\\", 1), 1);

  FailGlobalAllocForTesting(1);
  EXPECT_EQ(s.Mid(target, 1, 1), 0);
  EXPECT_EQ(target.Text(), nullptr) << "out of memory: the target is empty";
}

TEST_F(DbcsStringTest, Comparisons) {
  DbcsString s;
  s.Assign("abc");
  EXPECT_EQ(s.EqualsText("ABC", 1), 1);
  EXPECT_EQ(s.EqualsText("ABC", 0), 0);
  EXPECT_EQ(s.EqualsText("ABC", 2), 0) << "only 1 ignores case";
  EXPECT_EQ(s.EqualsText("abc", 0), 1);
  DbcsString other;
  other.Assign("B");
  // MidEquals compares the characters of s from position 2, count 1, here b, with other; mode 1
  // ignores case.
  EXPECT_EQ(s.MidEquals(other, 2, 1, 1), 1);
  EXPECT_EQ(s.MidEquals(other, 2, 1, 0), 0);
  // A count past the end stops at the end, so bc matches; position 4 lies past the three
  // characters and fails.
  EXPECT_EQ(s.MidEqualsText("bc", 2, 5, 0), 1);
  EXPECT_EQ(s.MidEqualsText("c", 4, 1, 0), 0);

  DbcsString empty;
  EXPECT_EQ(empty.EqualsText("a", 1), 0) << "an empty object never equals a non-empty text";
  EXPECT_EQ(empty.EqualsText("", 0), 1);
  EXPECT_EQ(empty.Equals(DbcsString(), 0), 1);
}

TEST_F(DbcsStringTest, ReleasesItsBlocks) {
  const int before = LiveGlobalBlockCountForTesting();
  {
    DbcsString s;
    s.Assign("abc");
    s.Append("def");
    DbcsString t;
    s.Mid(t, 2, 2);
    s.MidEqualsText("x", 1, 1, 1);
    // Only s and t hold blocks here; the other calls leave no block behind.
    EXPECT_EQ(LiveGlobalBlockCountForTesting(), before + 2);
    EXPECT_EQ(s.Clear(), 1);
    EXPECT_EQ(s.Text(), nullptr);
  }
  // Clear and the destructors give back every block.
  EXPECT_EQ(LiveGlobalBlockCountForTesting(), before);
}
