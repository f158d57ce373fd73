// Rules of the download engine library that need no transfer: names, the resume
// information beside a partial file, the speed window and the UTF-16 conversions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dlengine/ResumeInfo.h"
#include "platform/dlengine/SpeedMeter.h"
#include "platform/dlengine/TargetName.h"
#include "platform/dlengine/TaskRequest.h"
#include "platform/dlengine/Utf16.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"

namespace {

// Each name pairs with whether IsSafeFileName must accept it. Every rejected name is empty, is "."
// or "..", or holds a slash or a backslash. A leading dot, as in ".hidden" or "..zip", is accepted
// because the name alone cannot leave the directory.
TEST(DownloadRulesTest, FileNamesStayInTheirDirectory) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"update.zip", true},
      {"update(1).exe", true},
      {"..zip", true},
      {".hidden", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"/etc/passwd", false},
      {"C:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(xldl::IsSafeFileName(c.name), c.safe) << c.name;
}

// The number goes in parentheses before the last dot only, so "archive.tar.gz" keeps ".tar" in its
// stem. With no dot, or a dot only at the start as in ".profile", it goes at the end.
TEST(DownloadRulesTest, NumberedNamesGoBeforeTheExtension) {
  EXPECT_EQ(xldl::NumberedName("update.exe", 1), "update(1).exe");
  EXPECT_EQ(xldl::NumberedName("archive.tar.gz", 2), "archive.tar(2).gz");
  EXPECT_EQ(xldl::NumberedName("README", 3), "README(3)");
  EXPECT_EQ(xldl::NumberedName(".profile", 1), ".profile(1)");
}

TEST(DownloadRulesTest, TemporaryNamesFitTheFileSystemAndStayTheSame) {
  EXPECT_EQ(xldl::TemporaryName("update.zip", ".xltd", ".cfg"), "update.zip.xltd");
  // 246 bytes plus ".xltd" make 251, and the 4-byte ".cfg" beside it brings the name to exactly
  // 255. This is therefore the longest name kept whole; the name fits + "b" below is one byte
  // over.
  const std::string fits(246, 'a');
  EXPECT_EQ(xldl::TemporaryName(fits, ".xltd", ".cfg"), fits + ".xltd");
  // Names cut inside a three-byte character, and two that differ only at their end.
  std::string chinese;
  // 84 three-byte characters make 252 bytes, so a name shortened to fit must be cut on a character
  // boundary or the U+FFFD check below fails.
  for (int i = 0; i < 84; ++i) chinese += "卡";
  const std::string longA = std::string(200, 'a') + "-one.zip";
  const std::string longB = std::string(200, 'a') + "-two.zip";
  // For every name, the name with ".cfg" added must fit in 255 bytes. Repeated calls must give the
  // same result, ".xltd" must stay at the end, and no UTF-8 sequence may be split.
  for (const std::string& name : {chinese, longA, longB, fits + "b"}) {
    std::string temp = xldl::TemporaryName(name, ".xltd", ".cfg");
    EXPECT_LE(temp.size() + 4, 255u) << name;
    EXPECT_EQ(temp, xldl::TemporaryName(name, ".xltd", ".cfg")) << name;
    EXPECT_EQ(temp.substr(temp.size() - 5), ".xltd") << name;
    EXPECT_TRUE(xldl::Utf8ToUtf16(temp).find(u'\uFFFD') == std::u16string::npos) << name;
  }
  EXPECT_NE(xldl::TemporaryName(longA, ".xltd", ".cfg"),
            xldl::TemporaryName(longB, ".xltd", ".cfg"));
}

TEST(DownloadRulesTest, ResumeInformationRoundTripsAndRejectsDamage) {
  const TempDirectory dir;
  const std::string file = (dir.Path() / "resume.cfg").string();
  // The address holds a query and a space and the validator holds quotes; all must come back byte
  // for byte.
  xldl::ResumeInfo info{"http://h/f?a=1 b", "\"e\"", "Tue, 01 Jan 2030 00:00:00 GMT", 12345};
  ASSERT_TRUE(xldl::WriteResumeInfo(file, info));
  auto read = xldl::ReadResumeInfo(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->url, info.url);
  EXPECT_EQ(read->etag, info.etag);
  EXPECT_EQ(read->lastModified, info.lastModified);
  EXPECT_EQ(read->totalSize, 12345);

  // The damaged texts are: empty, no final newline, no header line, a negative size, and no url
  // line.
  const char* damaged[] = {"", "xldl-resume 1\nurl http://h/f\nsize 12", "url http://h/f\n",
                           "xldl-resume 1\nurl http://h/f\nsize -4\n", "xldl-resume 1\nsize 4\n"};
  for (const char* text : damaged) {
    WriteFile(file, text);
    EXPECT_FALSE(xldl::ReadResumeInfo(file).has_value()) << text;
  }
  WriteFile(file, std::string(20000, 'x'));
  EXPECT_FALSE(xldl::ReadResumeInfo(file).has_value()) << "over-long information";
  // An address with a newline is refused at writing, since each value sits on a line of its own.
  EXPECT_FALSE(xldl::WriteResumeInfo(file, {"http://h/\nx", "", "", 1}));
}

TEST(DownloadRulesTest, SpeedIsMeasuredOverTheLastThreeSeconds) {
  using namespace std::chrono_literals;
  xldl::SpeedMeter meter;
  auto t0 = xldl::SpeedMeter::Clock::time_point{} + 100s;
  EXPECT_EQ(meter.BytesPerSecond(0, t0), 0);
  // The samples are 250,000 bytes apart at every 250 ms from 0 s to 5 s.
  for (int i = 0; i <= 20; ++i) meter.Sample(i * 250'000, t0 + i * 250ms);  // 1 MB/s for 5 s
  // The window covers 2 s to 5 s: 3,000,000 bytes over 3 s gives 1,000,000.
  EXPECT_EQ(meter.BytesPerSecond(20 * 250'000, t0 + 5s), 1'000'000);
  // A stall: the window forgets the earlier rate after three seconds.
  EXPECT_EQ(meter.BytesPerSecond(20 * 250'000, t0 + 9s), 0);
  // From 5.25 s to 10 s each step adds 500,000 bytes, so the count reaches 5,000,000 + 20 ×
  // 500,000 = 15,000,000 at step 40.
  for (int i = 21; i <= 40; ++i) meter.Sample(5'000'000 + (i - 20) * 500'000, t0 + i * 250ms);
  // The window covers 7 s to 10 s: 6,000,000 bytes over 3 s gives 2,000,000.
  EXPECT_EQ(meter.BytesPerSecond(15'000'000, t0 + 10s), 2'000'000);
}

TEST(DownloadRulesTest, Utf16Conversions) {
  EXPECT_EQ(xldl::Utf16ToUtf8(u"补丁.zip"), std::optional<std::string>("补丁.zip"));
  // A character beyond the 16-bit range is a surrogate pair in UTF-16 and four bytes in UTF-8.
  EXPECT_EQ(xldl::Utf16ToUtf8(u"\U0001F600"), std::optional<std::string>("\xF0\x9F\x98\x80"));
  // A lone high surrogate, or a low surrogate that opens the text, makes the conversion fail. In
  // the other direction, a bad byte such as 0xFF becomes U+FFFD instead of failing.
  EXPECT_FALSE(xldl::Utf16ToUtf8(std::u16string(1, u'\xD800')).has_value());
  EXPECT_FALSE(xldl::Utf16ToUtf8(std::u16string(1, u'\xDC00') + u"a").has_value());
  EXPECT_EQ(xldl::Utf8ToUtf16("补丁(1).exe"), u"补丁(1).exe");
  EXPECT_EQ(xldl::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(xldl::Utf8ToUtf16("a\xFF"), u"a\uFFFD");
}

}  // namespace
