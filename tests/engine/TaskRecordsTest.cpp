/*
 * Tests for TaskParamRecord and TaskInfoRecord, two fixed-size records built on RecordBuilder, and
 * for the conversions between ANSI text and UTF-16 bytes that their text fields use. The tests
 * read and write the raw block at Address() with At and Put, so each accessor is checked against
 * byte offsets in the record rather than against another accessor. TaskParamRecord::Build lays out
 * every text and switch in one call. TaskInfoRecord::Build makes a zeroed record whose state reads
 * 2, which the tests then overwrite byte by byte, as another party would, and read back field by
 * field. Without a record every read gives zero or empty, and setters answer "0" or 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"
#include "platform/win32/HeapTesting.h"

namespace {

// Copies `count` bytes starting `offset` bytes into the block at `address`; nothing checks the
// range, so each test keeps it inside kRecordSize.
text::Bytes At(RecordAddress address, int offset, int count) {
  const auto* start = reinterpret_cast<const std::uint8_t*>(address) + offset;
  return text::Bytes(start, start + count);
}

// Writes bytes straight into the record, bypassing the accessors.
void Put(RecordAddress address, int offset, const text::Bytes& bytes) {
  std::memcpy(reinterpret_cast<std::uint8_t*>(address) + offset, bytes.data(), bytes.size());
}

// Builds little-endian UTF-16 code units, low byte first, with a two-byte zero terminator unless
// `terminated` is false; for example u"ab" gives 61 00 62 00 00 00.
text::Bytes Utf16(const std::u16string& text, bool terminated = true) {
  text::Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

TEST(Utf16BytesTest, ConversionsBothWays) {
  // ANSI "abc" becomes three UTF-16 units and a zero unit, 8 bytes, while the empty text gives no
  // bytes at all, not even a terminator.
  EXPECT_EQ(AnsiToUtf16Bytes("abc"), (text::Bytes{0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  EXPECT_EQ(AnsiToUtf16Bytes("补丁"), Utf16(u"补丁"));
  EXPECT_TRUE(AnsiToUtf16Bytes("").empty());
  // 65001 is the Windows code page for UTF-8, passed in place of the default one.
  EXPECT_EQ(AnsiToUtf16Bytes("ab", 65001), Utf16(u"ab"));
  EXPECT_EQ(Utf16BytesToAnsi(Utf16(u"补丁")), "补丁");
  EXPECT_EQ(Utf16BytesToAnsi(Utf16(std::u16string(u"ab\0cd", 5))), "ab")
      << "stops at the first zero unit";
  EXPECT_EQ(Utf16BytesToAnsi(Utf16(u"xyz", false)), "xyz") << "or at the end of the bytes";
  EXPECT_EQ(Utf16BytesToAnsi({}), "");
  // With code page 65001 the unit U+00E9 comes back as its two UTF-8 bytes.
  EXPECT_EQ(Utf16BytesToAnsi(Utf16(u"é"), 65001), "\xC3\xA9");
}

TEST(TaskParamRecordTest, BuildLaysTheRecordOut) {
  TaskParamRecord params;
  // Only the URL and the file name are given. The empty texts stay zero and the switches take
  // their defaults, which leave 1 at 18368 (resume).
  RecordAddress address = params.Build("http://h/a", {}, {}, "update.zip");
  ASSERT_NE(address, 0u);
  EXPECT_EQ(params.Address(), address);
  EXPECT_EQ(params.Builder.Size(), TaskParamRecord::kRecordSize);
  text::Bytes expected(TaskParamRecord::kRecordSize, 0);
  text::Bytes url = Utf16(u"http://h/a");
  text::Bytes name = Utf16(u"update.zip");
  std::copy(url.begin(), url.end(), expected.begin() + 4);
  std::copy(name.begin(), name.end(), expected.begin() + 16532);
  // 5 is what Build writes at 18360 for every record in these tests; no argument sets it.
  expected[18360] = 5;
  expected[18368] = 1;
  EXPECT_EQ(At(address, 0, TaskParamRecord::kRecordSize), expected);
}

// The whole record with every argument given and each switch set on its own, so that a value
// written into a neighbour's field, or a reserved field that gains or loses a value, shows.
TEST(TaskParamRecordTest, BuildWritesEachArgumentIntoItsOwnFieldAndNothingElse) {
  struct Case {
    bool originOnly, noAutoRename, resume;
  };
  // The first case has every switch off and each other case turns exactly one on, so a switch
  // written to the wrong offset shows up as a second changed byte.
  const Case cases[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    TaskParamRecord params;
    RecordAddress address = params.Build("http://h/a", "http://ref/", "k=v", "update.exe",
                                         "C:\\补丁", c.originOnly, c.noAutoRename, c.resume);
    ASSERT_NE(address, 0u);
    text::Bytes expected(TaskParamRecord::kRecordSize, 0);
    auto place = [&](int offset, const text::Bytes& bytes) {
      std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
    };
    place(4, Utf16(u"http://h/a"));
    // Offsets follow from the field widths: the URL field starts at 4 and holds 2084 units, so the
    // referer starts at 4 + 2084 × 2 = 4172, and a field of the same width ends at 8340, where the
    // cookies start.
    place(4172, Utf16(u"http://ref/"));
    place(8340, Utf16(u"k=v"));
    // The cookie field runs from 8340 to 16532, 8192 bytes; the file name follows it, and the save
    // path starts at 17572.
    place(16532, Utf16(u"update.exe"));
    place(17572, Utf16(u"C:\\补丁"));
    expected[18356] = c.originOnly;
    expected[18360] = 5;
    expected[18364] = c.noAutoRename;
    expected[18368] = c.resume;
    EXPECT_EQ(params.Builder.Size(), TaskParamRecord::kRecordSize);
    EXPECT_EQ(At(address, 0, TaskParamRecord::kRecordSize), expected)
        << "origin-only " << c.originOnly << ", no renaming " << c.noAutoRename << ", resume "
        << c.resume;
  }
}

TEST(TaskParamRecordTest, FieldPlacementAndSwitches) {
  TaskParamRecord params;
  // Here originOnly and noAutoRename are on and resume is off, the reverse of resume's default.
  RecordAddress address = params.Build("u", "r", "c", "f", "C:\\dir", true, true, false);
  struct Case {
    int offset;
    text::Bytes bytes;
  };
  const Case cases[] = {
      {4, Utf16(u"u")},      {4172, Utf16(u"r")},        {8340, Utf16(u"c")},
      {16532, Utf16(u"f")},  {17572, Utf16(u"C:\\dir")}, {18356, {1, 0, 0, 0}},
      {18360, {5, 0, 0, 0}}, {18364, {1, 0, 0, 0}},      {18368, {0, 0, 0, 0}},
      {18092, {0, 0, 0, 0}}, {18096, {0, 0, 0, 0}},
  };
  // Besides the text fields, the table checks the four 4-byte switches from 18356 to 18368 and the
  // zeros at 18092 and 18096, which no argument writes.
  for (const Case& c : cases) {
    EXPECT_EQ(At(address, c.offset, static_cast<int>(c.bytes.size())), c.bytes)
        << "offset " << c.offset;
  }
  EXPECT_EQ(params.Url(), "u");
  EXPECT_EQ(params.Referer(), "r");
  EXPECT_EQ(params.Cookies(), "c");
  EXPECT_EQ(params.FileName(), "f");
  EXPECT_EQ(params.SavePath(), "C:\\dir");
  EXPECT_TRUE(params.OriginOnly());
  EXPECT_TRUE(params.NoAutoRename());
  EXPECT_FALSE(params.Resume());
  // A switch setter answers true when a record exists and writes 1 at the field's offset, as the
  // raw bytes checked next show.
  EXPECT_TRUE(params.Resume(true));
  EXPECT_EQ(At(address, 18368, 4), (text::Bytes{1, 0, 0, 0}));
  EXPECT_TRUE(params.OriginOnly(false));
  EXPECT_FALSE(params.OriginOnly());
}

TEST(TaskParamRecordTest, TextsLongerThanTheirFieldAreCutWithoutTerminator) {
  struct Case {
    const char* field;
    int offset;
    int units;
  };
  // Units per field are 2084 for the URL and 260 each for the file name and the save path; the
  // names serve only as labels in failure messages.
  const Case cases[] = {{"URL", 4, 2084}, {"文件名", 16532, 260}, {"路径", 17572, 260}};
  for (const Case& c : cases) {
    // One unit short leaves room for the zero terminator; exactly full or longer fills every unit,
    // so no terminator is stored and a read stops at the end of the field.
    for (int length : {c.units - 1, c.units, c.units + 40}) {
      TaskParamRecord params;
      std::string text(static_cast<std::size_t>(length), 'x');
      // Only the field under test gets the long text; the others get one letter each.
      text::Text url = c.offset == 4 ? text : "u";
      text::Text name = c.offset == 16532 ? text : "f";
      text::Text path = c.offset == 17572 ? text : "p";
      RecordAddress address = params.Build(url, {}, {}, name, path);
      text::Bytes field = At(address, c.offset, c.units * 2);
      bool terminated = length < c.units;
      EXPECT_EQ(field[c.units * 2 - 2] == 0 && field[c.units * 2 - 1] == 0, terminated)
          << c.field << " " << length;
      text::Text read = c.offset == 4       ? params.Url()
                        : c.offset == 16532 ? params.FileName()
                                            : params.SavePath();
      // For the 2084-unit URL, 2083 x's read back as 2083, while 2084 and 2124 both read back as
      // 2084.
      EXPECT_EQ(read.size(), static_cast<std::size_t>(std::min(length, c.units)))
          << c.field << " " << length;
      // The two bytes right after the field belong to the next field, which must stay zero even
      // when the text ran longer.
      EXPECT_EQ(At(address, c.offset + c.units * 2, 2), (text::Bytes{0, 0}))
          << "the next field is untouched";
    }
  }
}

TEST(TaskParamRecordTest, WithoutRecordReadsEmptyAndWritesNothing) {
  TaskParamRecord params;
  EXPECT_EQ(params.Address(), 0u);
  EXPECT_EQ(params.Url(), "");
  // Text setters answer "0" as text when there is no record, and "1" on success.
  EXPECT_EQ(params.Url("x"), "0");
  EXPECT_FALSE(params.Resume());
  EXPECT_FALSE(params.Resume(true));
  // Release after Build returns the object to having no record, so the same rules hold again.
  params.Build("u");
  params.Release();
  EXPECT_EQ(params.Address(), 0u);
  EXPECT_EQ(params.FileName("f"), "0");
  EXPECT_EQ(params.FileName(), "");
}

TEST(TaskParamRecordTest, ShorterTextOverALongerOneAndRebuilding) {
  TaskParamRecord params;
  RecordAddress address = params.Build("http://long.example/path");
  EXPECT_EQ(params.Url("ab"), "1");
  EXPECT_EQ(params.Url(), "ab");
  // Writing "ab" over the long URL stores 'a', 'b' and a zero unit in bytes 4 to 9. Bytes 10 and
  // 11 keep the 'p' of "http", because only the new text and its terminator are written.
  EXPECT_EQ(At(address, 4 + 6, 2), Utf16(u"p", false)) << "the longer text's rest stays";
  int heaps = LiveHeapCountForTesting();
  // Rebuilding replaces the record and frees the old heap, so the live count is unchanged, and the
  // new record starts zeroed, as the bytes past "v" show.
  RecordAddress second = params.Build("v", {}, {}, "n");
  ASSERT_NE(second, 0u);
  EXPECT_EQ(LiveHeapCountForTesting(), heaps);
  EXPECT_EQ(params.Url(), "v");
  EXPECT_EQ(At(second, 4, 8), (text::Bytes{'v', 0, 0, 0, 0, 0, 0, 0}));
  // The rebuild sets resume again from its default.
  EXPECT_TRUE(params.Resume());
}

TEST(TaskParamRecordTest, FailedBuildLeavesNoRecord) {
  TaskParamRecord params;
  // A failed heap creation makes Build answer 0 and leaves no address behind.
  FailHeapCallsForTesting(HeapCall::Create, 1);
  EXPECT_EQ(params.Build("u"), 0u);
  ResetHeapFailuresForTesting();
  EXPECT_EQ(params.Address(), 0u);
  EXPECT_EQ(params.Url(), "");
}

TEST(TaskInfoRecordTest, BeforeBuildEverythingReadsZero) {
  TaskInfoRecord info;
  EXPECT_EQ(info.Address(), 0u);
  EXPECT_EQ(info.State(), 0);
  EXPECT_EQ(info.FileName(), "");
  EXPECT_FALSE(info.OriginUsable());
  // State(7) answers 0 and stores nothing while there is no record.
  EXPECT_EQ(info.State(7), 0);
  EXPECT_EQ(info.State(), 0);
  EXPECT_EQ(info.FileName("x"), "0");
  // Numeric setters answer 0 of their own type when there is no record.
  EXPECT_EQ(info.Progress(0.5f), 0.0f);
  EXPECT_FALSE(info.OriginUsable(true));
  EXPECT_EQ(info.TotalSize(5), 0);
}

TEST(TaskInfoRecordTest, BuildGivesStateTwoAndZeros) {
  TaskInfoRecord info;
  RecordAddress address = info.Build();
  ASSERT_NE(address, 0u);
  EXPECT_EQ(info.Builder.Size(), TaskInfoRecord::kRecordSize);
  // The record is made at exactly kRecordSize and has no spare capacity.
  EXPECT_EQ(info.Builder.Capacity(), TaskInfoRecord::kRecordSize) << "never grows";
  text::Bytes expected(TaskInfoRecord::kRecordSize, 0);
  // Only the first byte, the state field, is nonzero: Build stores 2 there.
  expected[0] = 2;
  EXPECT_EQ(At(address, 0, TaskInfoRecord::kRecordSize), expected);
  EXPECT_EQ(info.State(), 2);
  EXPECT_EQ(info.FailCode(), 0);
  EXPECT_EQ(info.TotalSize(), 0);
  EXPECT_EQ(info.Progress(), 0.0f);
  EXPECT_EQ(info.FileName(), "");
  EXPECT_FALSE(info.OriginUsable());
}

TEST(TaskInfoRecordTest, AccessorsReadTheirFieldsAtTheirOffsets) {
  TaskInfoRecord info;
  RecordAddress address = info.Build();
  struct Case {
    const char* accessor;
    int offset;
    text::Bytes bytes;
    std::function<double()> read;
    double expected;
  };
  // Each case writes little-endian bytes at one offset and reads them back through one accessor as
  // a double. For example, 9C 28 00 00 at 4 is 0x289C = 10396, and the float bytes 00 00 00 3F are
  // 0x3F000000 = 0.5.
  const Case cases[] = {
      {"State", 0, {4, 0, 0, 0}, [&] { return info.State(); }, 4},
      {"FailCode", 4, {0x9C, 0x28, 0, 0}, [&] { return info.FailCode(); }, 10396},
      {"TotalSize", 1048, text::Bytes(8, 0xFF), [&] { return double(info.TotalSize()); }, -1},
      {"Downloaded",
       1056,
       {0, 0, 0, 0, 1, 0, 0, 0},
       [&] { return double(info.Downloaded()); },
       4294967296.0},
      {"Progress", 1064, {0, 0, 0, 0x3F}, [&] { return info.Progress(); }, 0.5},
      {"SourceCount", 1072, {3, 0, 0, 0}, [&] { return info.SourceCount(); }, 3},
      {"UsableSourceCount", 1076, {2, 0, 0, 0}, [&] { return info.UsableSourceCount(); }, 2},
      {"P2PBytes", 1104, {7, 0, 0, 0, 0, 0, 0, 0}, [&] { return double(info.P2PBytes()); }, 7},
      {"OriginBytes",
       1120,
       {8, 0, 0, 0, 0, 0, 0, 0},
       [&] { return double(info.OriginBytes()); },
       8},
      {"MirrorBytes",
       1128,
       {9, 0, 0, 0, 0, 0, 0, 0},
       [&] { return double(info.MirrorBytes()); },
       9},
      {"Speed", 1152, {0, 4, 0, 0}, [&] { return info.Speed(); }, 1024},
      {"SpeedP2S", 1156, {5, 0, 0, 0}, [&] { return info.SpeedP2S(); }, 5},
      {"SpeedP2P", 1160, {6, 0, 0, 0}, [&] { return info.SpeedP2P(); }, 6},
      {"OriginUsable 01", 1164, {1}, [&] { return info.OriginUsable(); }, 1},
      {"OriginUsable FF", 1164, {0xFF}, [&] { return info.OriginUsable(); }, 1},
      {"OriginUsable 00", 1164, {0}, [&] { return info.OriginUsable(); }, 0},
      {"CreatingFile unaligned",
       1169,
       {1, 0, 0, 0x80},
       [&] { return info.CreatingFile(); },
       -2147483647.0},
  };
  // The cases run in order on one record, so each write stays in place for later cases; both 0xFF
  // and 1 at 1164 read as usable, since any nonzero byte counts as true.
  for (const Case& c : cases) {
    Put(address, c.offset, c.bytes);
    EXPECT_EQ(c.read(), c.expected) << c.accessor;
  }
  // CreatingFile starts at the odd offset 1169; its bytes 01 00 00 80, read little-endian, are
  // 0x80000001 = -2147483647, and filling the bytes on either side must not change that value.
  Put(address, 1165, {0xAA, 0xAA, 0xAA, 0xAA});
  Put(address, 1173, text::Bytes(256, 0xBB));
  EXPECT_EQ(info.CreatingFile(), -2147483647) << "neighbours do not leak into the field";
}

TEST(TaskInfoRecordTest, WritesStoreLittleEndianBytesAndAnswerOne) {
  TaskInfoRecord info;
  RecordAddress address = info.Build();
  // Numeric setters answer 1 on success and store the value low byte first.
  EXPECT_EQ(info.Speed(0x01020304), 1);
  EXPECT_EQ(At(address, 1152, 4), (text::Bytes{4, 3, 2, 1}));
  EXPECT_EQ(info.TotalSize(-2), 1);
  EXPECT_EQ(At(address, 1048, 8), (text::Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Progress answers 1.0f as a float; 0.25f is stored as 0x3E800000, written 00 00 80 3E.
  EXPECT_EQ(info.Progress(0.25f), 1.0f);
  EXPECT_EQ(At(address, 1064, 4), (text::Bytes{0, 0, 0x80, 0x3E}));
  Put(address, 1165, {0x77});
  // Setting the one-byte flag writes only byte 1164, so the 0x77 placed in the next byte stays.
  EXPECT_TRUE(info.OriginUsable(true));
  EXPECT_EQ(At(address, 1164, 2), (text::Bytes{1, 0x77})) << "fHashPercent is left alone";
  // -1 fills the four bytes from 1169 to 1172 with 0xFF, and byte 1173 stays 0.
  EXPECT_EQ(info.CreatingFile(-1), 1);
  EXPECT_EQ(At(address, 1169, 5), (text::Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0}));
}

TEST(TaskInfoRecordTest, FileNameTextField) {
  TaskInfoRecord info;
  RecordAddress address = info.Build();
  // Filling the field past its first 4 units with 0xEE shows that a short text writes only its own
  // units and one zero unit (8 bytes here) and leaves the rest as it was.
  Put(address, 16, text::Bytes(512, 0xEE));
  EXPECT_EQ(info.FileName("abc"), "1");
  EXPECT_EQ(At(address, 8, 8), (text::Bytes{0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  EXPECT_EQ(At(address, 16, 512), text::Bytes(512, 0xEE));
  EXPECT_EQ(info.FileName(), "abc");

  // The file name field holds 260 units from offset 8 and ends at 528. 300 y's are cut to 260,
  // with the last unit at 526 and no terminator.
  EXPECT_EQ(info.FileName(std::string(300, 'y')), "1");
  EXPECT_EQ(At(address, 526, 2), (text::Bytes{'y', 0}));
  EXPECT_EQ(At(address, 528, 2), (text::Bytes{0, 0})) << "szReserved0 untouched";
  EXPECT_EQ(info.FileName(), std::string(260, 'y'));
}

TEST(TaskInfoRecordTest, RebuildingAfterTheEngineWroteStartsAfresh) {
  TaskInfoRecord info;
  RecordAddress first = info.Build();
  // Writes state 4 into the record as the engine would, to check that the next Build does not keep
  // it.
  Put(first, 0, {4, 0, 0, 0});
  EXPECT_EQ(info.State(), 4);
  int heaps = LiveHeapCountForTesting();
  RecordAddress second = info.Build();
  ASSERT_NE(second, 0u);
  EXPECT_EQ(info.State(), 2);
  EXPECT_EQ(LiveHeapCountForTesting(), heaps) << "the first record's heap is gone";
  info.Release();
  EXPECT_EQ(info.Address(), 0u);
  // After Release, reads give 0 and setters store nothing.
  EXPECT_EQ(info.State(), 0);
  EXPECT_EQ(info.Speed(3), 0);
}

TEST(TaskInfoRecordTest, FailedBuildLeavesTheObjectEmpty) {
  TaskInfoRecord info;
  // Failing the block allocation, rather than the heap creation, must also leave no address.
  FailHeapCallsForTesting(HeapCall::Alloc, 1);
  EXPECT_EQ(info.Build(), 0u);
  ResetHeapFailuresForTesting();
  EXPECT_EQ(info.Address(), 0u);
  EXPECT_EQ(info.State(), 0);
}

}  // namespace
