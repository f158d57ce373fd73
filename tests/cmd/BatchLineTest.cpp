// How the interpreter splits a batch file into lines and a line into words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmd/BatchLine.h"

namespace cmd {
namespace {

// A word shown with the current directory as "<CD>".
std::vector<std::string> Shown(const BatchLine& line) {
  std::vector<std::string> words;
  for (const Word& word : line.words) {
    std::string text;
    for (const WordPart& part : word.parts) text += part.currentDirectory ? "<CD>" : part.text;
    words.push_back(text);
  }
  return words;
}

TEST(SplitBatchLines, CrLfOrLfSeparateAndNoLineFollowsTheLastEnd) {
  EXPECT_EQ(SplitBatchLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitBatchLines("a\r\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitBatchLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitBatchLines("a\rb"), (std::vector<std::string>{"a\rb"}));
  EXPECT_TRUE(SplitBatchLines("").empty());
}

struct LineCase {
  std::string line;
  LineKind kind;
  bool echoSuppressed;
  std::vector<std::string> words;
};

TEST(ParseBatchLine, WordsQuotesAndTheCurrentDirectory) {
  const std::vector<LineCase> cases = {
      {"@echo off", LineKind::Command, true, {"echo", "off"}},
      {"  @  echo off", LineKind::Command, true, {"echo", "off"}},
      {"taskkill /f /im update.exe",
       LineKind::Command,
       false,
       {"taskkill", "/f", "/im", "update.exe"}},
      // An opening quote that is never closed runs to the end of the line.
      {"del /q /f /a \"%cd%\\update.exe",
       LineKind::Command,
       false,
       {"del", "/q", "/f", "/a", "<CD>\\update.exe"}},
      {"del \"%cd%\\a b  c.txt", LineKind::Command, false, {"del", "<CD>\\a b  c.txt"}},
      {"ren \"%cd%\\update(1).exe\" update.exe",
       LineKind::Command,
       false,
       {"ren", "<CD>\\update(1).exe", "update.exe"}},
      {"del a\"b c\"d e", LineKind::Command, false, {"del", "ab cd", "e"}},
      {"del \"\"", LineKind::Command, false, {"del", ""}},
      {"del %CD%\\x %Cd%", LineKind::Command, false, {"del", "<CD>\\x", "<CD>"}},
      {"del %cd \\x%", LineKind::Command, false, {"del", "%cd", "\\x%"}},
      {"\tstart\tupdate\t", LineKind::Command, false, {"start", "update"}},
      {"", LineKind::Empty, false, {}},
      {"   ", LineKind::Empty, false, {}},
      {"@", LineKind::Empty, true, {}},
      // Operators of the system's interpreter are refused, but not inside quotes.
      {"del a & del b", LineKind::Unsupported, false, {}},
      {"del a > out", LineKind::Unsupported, false, {}},
      {"del a | more", LineKind::Unsupported, false, {}},
      {"del a^b", LineKind::Unsupported, false, {}},
      {"del \"a&b|c>d\"", LineKind::Command, false, {"del", "a&b|c>d"}},
      // The second byte of a double-byte character is never an operator or a quote's end.
      {"del \x81|\x81^.txt", LineKind::Command, false, {"del", "\x81|\x81^.txt"}},
      {std::string("del a\0b", 7), LineKind::Malformed, false, {}},
  };
  for (const LineCase& c : cases) {
    BatchLine line = ParseBatchLine(c.line);
    EXPECT_EQ(line.kind, c.kind) << c.line;
    EXPECT_EQ(line.echoSuppressed, c.echoSuppressed) << c.line;
    EXPECT_EQ(Shown(line), c.words) << c.line;
  }
}

TEST(ParseBatchLine, WordsBecomeSystemPathsWithTheDirectoryAsTheSystemGivesIt) {
  BatchLine line = ParseBatchLine("del \"%cd%\\sub\\\xB2\xB9\xB6\xA1.txt");
  ASSERT_EQ(line.words.size(), 2u);
  // The directory is inserted byte for byte, even where it holds a backslash.
  EXPECT_EQ(line.words[1].SystemPath("/run/a\\b"),
            "/run/a\\b/sub/" + std::string(reinterpret_cast<const char*>(u8"补丁")) + ".txt");
  EXPECT_TRUE(line.words[0].Is("DEL"));
  EXPECT_FALSE(line.words[1].Is("del"));
  EXPECT_EQ(line.words[1].Literal(), "");
}

}  // namespace
}  // namespace cmd
