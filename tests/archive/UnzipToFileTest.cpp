// The unzip-to-file layer: entry records, attributes and times, the three target kinds, the
// result codes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/UnzipToFile.h"
#include "archive/ZipEntryConversions.h"
#include "archive/ZipFileSource.h"
#include "platform/base/WriterMark.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/Files.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ZipFixture.h"

namespace fs = std::filesystem;
using archive_test::EntrySpec;
using archive_test::MakeZip;

namespace {

// The instant of kDosNoon in Unix seconds when the DOS fields are read as UTC; the case without an
// extra field expects the three times to convert to exactly this value.
constexpr uint32_t kDosNoon = 0x5A8C6000;  // 2025-04-12 12:00:00
constexpr int64_t kDosNoonUnix = 1744459200;

// Joins the two 32-bit halves of a FILETIME into one count of 100-nanosecond steps, so times
// compare as plain integers.
uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// 11644473600 is the number of seconds between the FILETIME epoch and the Unix epoch, and 10^7
// turns seconds into 100-nanosecond steps; UnixTicks(0) gives 116444736000000000, the value
// UnixTimeToFileTime(0) is expected to give.
uint64_t UnixTicks(int64_t seconds) {
  return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
}

// Little-endian, as ZIP stores its integers: Le16(300) gives the bytes 0x2C and 0x01.
std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
// Low half first, so Le32(1000) gives E8 03 00 00.
std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}

// Builds an extended timestamp extra block: the "UT" id, a 2-byte data length, then the flags byte
// and one 4-byte time for each value given. UtBlock(1, {1000}) is 9 bytes with a length field of
// 5. The flags are not checked against the number of times, which lets a case write flags claiming
// more times than the block holds.
std::string UtBlock(uint8_t flags, std::initializer_list<uint32_t> times) {
  std::string data(1, static_cast<char>(flags));
  for (uint32_t t : times) data += Le32(t);
  return "UT" + Le16(static_cast<uint16_t>(data.size())) + data;
}

// Keeps the handle beside the bytes it was opened on, so those bytes live as long as the handle
// that reads them.
struct OpenArchive {
  std::unique_ptr<ZipArchiveHandle> handle;
  std::vector<uint8_t> bytes;
};

// Opens the archive from memory (kind 3), which the layer reads like a file.
OpenArchive Open(const std::vector<EntrySpec>& entries) {
  OpenArchive a;
  a.bytes = MakeZip(entries);
  // The kind tells how the first argument is read: with kZipKindMemory it is a pointer and the
  // length beside it.
  a.handle = OpenZipArchive(a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), kZipKindMemory);
  return a;
}

}  // namespace

// Index -1 asks for the archive-wide record: index gets the entry count, 2 here, and the other
// fields are zeroed, which the preset compressedSize of 77 shows.
TEST(UnzipToFile, DescribesEntriesAndTheirNumber) {
  TempDirectory dir;
  const std::string path = dir.Text() + "/a.zip";
  WriteFile(path, MakeZip({{.name = "data/"}, {.name = "data/x.cdb", .data = "xyz"}}));
  auto handle = OpenZipArchive(path.c_str(), 0, kZipKindPath);
  ASSERT_NE(handle, nullptr);

  ZipEntryInfo info{};
  info.compressedSize = 77;
  ASSERT_EQ(GetZipEntryInfo(handle.get(), -1, &info), kZipOk);
  EXPECT_EQ(info.index, 2);
  EXPECT_STREQ(info.name, "");
  EXPECT_EQ(info.attributes, 0u);
  EXPECT_EQ(info.compressedSize, 0u);
  EXPECT_EQ(Ticks(info.lastWriteTime), 0u);

  ASSERT_EQ(GetZipEntryInfo(handle.get(), 1, &info), kZipOk);
  EXPECT_EQ(info.index, 1);
  EXPECT_STREQ(info.name, "data/x.cdb") << "the name as stored";
  EXPECT_EQ(info.uncompressedSize, 3u);
  EXPECT_EQ(info.attributes, FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(GetZipEntryInfo(handle.get(), 0, &info), kZipOk) << "an earlier index restarts";
  EXPECT_STREQ(info.name, "data/");

  // Index 2 equals the count and -2 lies below the -1 sentinel, so both are out of range; the
  // record must keep its preset 42.
  ZipEntryInfo untouched{};
  untouched.index = 42;
  EXPECT_EQ(GetZipEntryInfo(handle.get(), 2, &untouched), kZipBadArgument);
  EXPECT_EQ(GetZipEntryInfo(handle.get(), -2, &untouched), kZipBadArgument);
  EXPECT_EQ(untouched.index, 42) << "the record is written only on success";
  EXPECT_EQ(UnzipEntry(handle.get(), 2, nullptr, 0, kZipKindPath), kZipBadArgument);
  // Kind 4 is none of the three target kinds.
  EXPECT_EQ(UnzipEntry(handle.get(), 0, nullptr, 0, 4), kZipBadArgument);
  // CloseZipArchive takes the unique_ptr itself and leaves it null.
  EXPECT_EQ(CloseZipArchive(handle), kZipOk);
  EXPECT_EQ(handle, nullptr);
}

// A null handle is refused by each of the three calls.
TEST(UnzipToFile, HandlesAreChecked) {
  ZipEntryInfo info{};
  EXPECT_EQ(GetZipEntryInfo(nullptr, 0, &info), kZipBadArgument);
  EXPECT_EQ(UnzipEntry(nullptr, 0, nullptr, 0, kZipKindPath), kZipBadArgument);
  std::unique_ptr<ZipArchiveHandle> none;
  EXPECT_EQ(CloseZipArchive(none), kZipBadArgument);

  auto other = std::make_unique<ZipArchiveHandle>();
  // A handle whose kind field is 2 is refused as no archive, yet closing it still resets the
  // pointer.
  other->kind = 2;
  EXPECT_EQ(GetZipEntryInfo(other.get(), 0, &info), kZipNotAnArchive);
  EXPECT_EQ(UnzipEntry(other.get(), 0, nullptr, 0, kZipKindPath), kZipNotAnArchive);
  EXPECT_EQ(CloseZipArchive(other), kZipNotAnArchive);
  EXPECT_EQ(other, nullptr);
}

TEST(UnzipToFile, SourcesThatAreNoArchive) {
  TempDirectory dir;
  const std::string junk = dir.Text() + "/junk.zip";
  // 100 bytes of 'x' hold no end record, so no archive can be found in them.
  WriteFile(junk, std::vector<uint8_t>(100, 'x'));
  EXPECT_EQ(OpenZipArchive(junk.c_str(), 0, kZipKindPath), nullptr);
  EXPECT_EQ(OpenZipArchive((dir.Text() + "/missing.zip").c_str(), 0, kZipKindPath), nullptr);
  EXPECT_EQ(OpenZipArchive(nullptr, 0, kZipKindPath), nullptr);
  // An unknown kind, and a null memory pointer with a length of 10, are both refused rather than
  // read.
  EXPECT_EQ(OpenZipArchive(junk.c_str(), 0, 4), nullptr);
  EXPECT_EQ(OpenZipArchive(nullptr, 10, kZipKindMemory), nullptr);

  // ZipArchiveReader gives the reasons that OpenZipArchive folds into nullptr: FileNotOpened for
  // junk and missing files, BadArgument for kind 9, SourceNotDisk for a handle value that is no
  // disk file.
  ZipArchiveReader reader;
  EXPECT_EQ(reader.Open(junk.c_str(), 0, kZipKindPath), kZipFileNotOpened);
  EXPECT_EQ(reader.Open((dir.Text() + "/missing.zip").c_str(), 0, kZipKindPath), kZipFileNotOpened);
  EXPECT_EQ(reader.Open(nullptr, 0, 9), kZipBadArgument);
  EXPECT_EQ(reader.Open(reinterpret_cast<void*>(0x99), 0, kZipKindHandle), kZipSourceNotDisk);

  // A FIFO is never opened as a source; the file layer gives no handle for it.
  const std::string fifo = dir.Text() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenZipArchive(fifo.c_str(), 0, kZipKindPath), nullptr);
  EXPECT_EQ(reader.Open(fifo.c_str(), 0, kZipKindPath), kZipFileNotOpened);

  const auto zip = MakeZip({{.name = "a"}});
  // A reader holds one archive at a time: a second Open while one is open answers ReaderBusy, and
  // after Close the same reader opens again.
  ASSERT_EQ(reader.Open(zip.data(), static_cast<uint32_t>(zip.size()), kZipKindMemory), kZipOk);
  EXPECT_EQ(reader.Open(zip.data(), static_cast<uint32_t>(zip.size()), kZipKindMemory),
            kZipReaderBusy);
  EXPECT_EQ(reader.Close(), kZipOk);
  EXPECT_EQ(reader.Open(zip.data(), static_cast<uint32_t>(zip.size()), kZipKindMemory), kZipOk);
}

// minizip looks for the central directory from the end, then reads wherever it likes: a seek
// to the end moves the file's own position, which a later read must not take for the last.
TEST(UnzipToFile, SourcesReadWhereTheySeekAfterTheEndWasAskedFor) {
  TempDirectory dir;
  const std::string path = dir.Text() + "/bytes.zip";
  // 40000 bytes hold two 16384-byte reads. The pattern makes the blocks differ: byte 0 is 0 while
  // byte 16384 is 65 (16384 * 7 is a multiple of 256, and 16384 / 251 is 65), so a read from the
  // wrong place fails the comparison.
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  WriteFile(path, bytes);
  // The path source and the memory source must give the same bytes from the same seeks.
  for (const int32_t kind : {kZipKindPath, kZipKindMemory}) {
    SCOPED_TRACE(kind);
    uint32_t result = 0;
    const void* source = kind == kZipKindPath ? static_cast<const void*>(path.c_str())
                                              : static_cast<const void*>(bytes.data());
    auto opened = OpenZipFileSource(source, static_cast<uint32_t>(bytes.size()), kind, result);
    ASSERT_NE(opened, nullptr);
    std::vector<uint8_t> read(16384);
    ASSERT_EQ(opened->Read(read.data(), read.size()), read.size());
    // After the seek to the end Tell reports 40000; the SEEK_SET that follows must move the read
    // back to 16384 rather than let it continue from the end.
    ASSERT_EQ(opened->Seek(0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(opened->Tell(), bytes.size());
    ASSERT_EQ(opened->Seek(16384, ZLIB_FILEFUNC_SEEK_SET), 0);
    ASSERT_EQ(opened->Read(read.data(), read.size()), read.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 16384));
  }
}

// From the cases: with the upper 16 bits zero the value is taken as DOS attributes; otherwise the
// upper half is a Unix mode, and a mode without owner write gives the read-only bit, so 0x81A4
// yields 0x80 and 0x8124 yields 0x81.
TEST(UnzipToFile, AttributesFromExternalAttributes) {
  struct Case {
    uint32_t external;
    uint32_t attributes;
    const char* what;
  } cases[] = {
      {0x00000020, 0xA1, "DOS archive bit, upper half 0: read-only"},
      {0x81A40000, 0x80, "Unix rw-r--r--"},
      {0x81240000, 0x81, "Unix r--r--r--"},
      {0x41ED0010, 0x90, "Unix directory with the DOS directory bit"},
      {0x00000010, 0x91, "DOS directory"},
      {0x81A40006, 0x86, "hidden and system"},
      {0x81A40001, 0x81, "DOS read-only bit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributesFromExternal(c.external), c.attributes) << c.what;
  }
  // The entry record goes through the same conversion: external 0x20 yields 0xA1, as in the first
  // case.
  OpenArchive a = Open({{.name = "dos.txt", .external = 0x20}});
  ZipEntryInfo info{};
  ASSERT_EQ(GetZipEntryInfo(a.handle.get(), 0, &info), kZipOk);
  EXPECT_EQ(info.attributes, 0xA1u);
}

TEST(UnzipToFile, TimesFromDosFieldsAndTheExtendedTimeStamp) {
  // The DOS-derived time that each of the three fields falls back to when the UT block does not
  // give it.
  const uint64_t noon = UnixTicks(kDosNoonUnix);
  // A foreign block with the id "XY" and 300 data bytes, 304 bytes in all, which the search must
  // step over to reach a UT block behind it.
  const std::string other300 = "XY" + Le16(300) + std::string(300, '\0');
  struct Case {
    std::string extra;
    uint64_t write, access, creation;
    const char* what;
  } cases[] = {
      {"", noon, noon, noon, "no extra field: the DOS time, read as UTC"},
      {UtBlock(1, {1000}), UnixTicks(1000), noon, noon, "flags 1: last write only"},
      {UtBlock(7, {1000, 2000, 3000}), UnixTicks(1000), UnixTicks(2000), UnixTicks(3000),
       "flags 7: all three"},
      {UtBlock(2, {2000}), noon, UnixTicks(2000), noon, "flags 2: last access only"},
      {other300 + UtBlock(1, {1000}), UnixTicks(1000), noon, noon, "after a 300-byte block"},
      {UtBlock(7, {1000, 2000}), UnixTicks(1000), UnixTicks(2000), noon,
       "a time cut off by the field's end is not taken"},
      {UtBlock(1, {1000}) + UtBlock(1, {5000}), UnixTicks(1000), noon, noon,
       "the first block counts"},
      {"UT" + Le16(1), noon, noon, noon, "4 bytes: not searched"},
      {"XY" + Le16(60000) + "UT" + Le16(5) + "\x01" + Le32(1000), noon, noon, noon,
       "a block that claims more than the field ends the search"},
  };
  // Each case puts its bytes into the local header's extra field of one entry, so the times come
  // from there.
  for (const Case& c : cases) {
    OpenArchive a = Open({{.name = "t.txt", .dosDate = kDosNoon, .localExtra = c.extra}});
    ASSERT_NE(a.handle, nullptr) << c.what;
    ZipEntryInfo info{};
    ASSERT_EQ(GetZipEntryInfo(a.handle.get(), 0, &info), kZipOk) << c.what;
    EXPECT_EQ(Ticks(info.lastWriteTime), c.write) << c.what;
    EXPECT_EQ(Ticks(info.lastAccessTime), c.access) << c.what;
    EXPECT_EQ(Ticks(info.creationTime), c.creation) << c.what;
  }
  // Time 0 lands on the epoch offset, 11644473600 seconds times 10^7.
  EXPECT_EQ(Ticks(UnixTimeToFileTime(0)), 116444736000000000u);
  // Times before 1970 convert as well: -86400 gives one day's ticks fewer than time 0.
  EXPECT_EQ(Ticks(UnixTimeToFileTime(-86400)), UnixTicks(-86400));
  EXPECT_EQ(Ticks(DosDateTimeToFileTimeUtc(0)), 0u) << "invalid DOS fields give time 0";
}

// Flags 3 carry a write time and an access time, 1600000000 and 1700000000, which stat must show
// as mtime and atime; 40000 bytes take more than one write.
TEST(UnzipToFile, PathTargetGetsDataTimesAndAttributes) {
  TempDirectory dir;
  OpenArchive a = Open({{.name = "t.txt",
                         .data = std::string(40000, 'q'),
                         .external = 0x81240000,
                         .localExtra = UtBlock(3, {1600000000, 1700000000})}});
  // The target is spelled with a backslash and still lands at dir/t.txt.
  const std::string target = dir.Text() + "\\t.txt";
  ASSERT_EQ(UnzipEntry(a.handle.get(), 0, const_cast<char*>(target.c_str()), 0, kZipKindPath),
            kZipOk);
  struct stat st {};
  ASSERT_EQ(stat((dir.Path() / "t.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1700000000);
  EXPECT_EQ(ReadFile(dir.Path() / "t.txt"), std::string(40000, 'q'));
  // External 0x81240000 is r--r--r--, so the written file reports read-only and nothing else.
  EXPECT_EQ(GetFileAttributesA(target.c_str()), FILE_ATTRIBUTE_READONLY);
}

TEST(UnzipToFile, RelativePathsAndDirectoriesUnderTheRoot) {
  TempDirectory dir;
  // The working directory is dir for this scope, so relative targets resolve under it.
  archive_test::CurrentDirectory inside(dir.Path());
  OpenArchive a = Open({{.name = "inner/file.txt", .data = "f"},
                        {.name = "made/deep/", .external = 0x41ED0010},
                        {.name = "../escape/", .external = 0x41ED0010}});
  // Neither sub nor sub/inner exists yet; both folders are made before the file is written.
  std::string relative = "sub/inner/file.txt";
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, relative.data(), 0, kZipKindPath), kZipOk);
  EXPECT_EQ(ReadFile(dir.Path() / "sub/inner/file.txt"), "f");
  // Folders are remembered once made: a sibling under a folder made before is made as well,
  // and an archive opened anew makes again what was since removed.
  std::string sibling = "sub/second/file.txt";
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, sibling.data(), 0, kZipKindPath), kZipOk);
  EXPECT_EQ(ReadFile(dir.Path() / "sub/second/file.txt"), "f");
  fs::remove_all(dir.Path() / "sub");
  OpenArchive again = Open({{.name = "inner/file.txt", .data = "g"}});
  EXPECT_EQ(UnzipEntry(again.handle.get(), 0, relative.data(), 0, kZipKindPath), kZipOk);
  EXPECT_EQ(ReadFile(dir.Path() / "sub/inner/file.txt"), "g");

  // An absolute target whose folder is missing fails, and its folder is not made, unlike a
  // relative one.
  std::string absolute = dir.Text() + "/nowhere/file.txt";
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, absolute.data(), 0, kZipKindPath), kZipFileNotOpened);
  EXPECT_FALSE(fs::exists(dir.Path() / "nowhere"));
  // A relative target that steps up with ".." fails and makes neither x nor y.
  std::string upward = "x/../y/file.txt";
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, upward.data(), 0, kZipKindPath), kZipFileNotOpened);
  EXPECT_FALSE(fs::exists(dir.Path() / "x"));
  EXPECT_FALSE(fs::exists(dir.Path() / "y"));

  // For a directory entry the target is ignored: the folder comes from the entry name under the
  // working directory.
  std::string ignored = "ignored/target";
  EXPECT_EQ(UnzipEntry(a.handle.get(), 1, ignored.data(), 0, kZipKindPath), kZipOk);
  EXPECT_TRUE(fs::is_directory(dir.Path() / "made/deep"));
  EXPECT_FALSE(fs::exists(dir.Path() / "ignored"));
  // A directory entry that would leave the root makes nothing.
  EXPECT_EQ(UnzipEntry(a.handle.get(), 2, ignored.data(), 0, kZipKindPath), kZipOk);
  EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape"));

  // A target of MAX_PATH characters is refused before anything is opened.
  std::string tooLong = std::string(MAX_PATH, 'n');
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, tooLong.data(), 0, kZipKindPath), kZipFileNotOpened);
}

TEST(UnzipToFile, HandleSourceAndHandleTarget) {
  TempDirectory dir;
  const auto zip = MakeZip({{.name = "h.txt", .data = "handle data"}});
  // The archive starts at the handle's position, behind 7 other bytes.
  std::vector<uint8_t> prefixed(7 + zip.size(), 'p');
  std::copy(zip.begin(), zip.end(), prefixed.begin() + 7);
  const std::string source = dir.Text() + "/prefixed.bin";
  WriteFile(source, prefixed);
  // Read-only, with others allowed to read, so the layer can open the same file again.
  HANDLE in = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  SetFilePointer(in, 7, nullptr, FILE_BEGIN);
  // The handle kind reads the archive from the handle's position, here 7, not from the file's
  // start.
  auto handle = OpenZipArchive(in, 0, kZipKindHandle);
  ASSERT_NE(handle, nullptr);
  CloseHandle(in);  // the layer reads through its own duplicate

  const std::string target = dir.Text() + "/out.txt";
  HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // A handle target writes into the caller's handle, which the write of "!" behind the data shows
  // is still open.
  ASSERT_EQ(UnzipEntry(handle.get(), 0, out, 0, kZipKindHandle), kZipOk);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(out, "!", 1, &written, nullptr)) << "the caller's handle stays open";
  CloseHandle(out);
  EXPECT_EQ(ReadFile(target), "handle data!");
  // out is closed by now, so its value no longer writes; INVALID_HANDLE_VALUE fails the same way.
  EXPECT_EQ(UnzipEntry(handle.get(), 0, out, 0, kZipKindHandle), kZipFileNotOpened);
  EXPECT_EQ(UnzipEntry(handle.get(), 0, INVALID_HANDLE_VALUE, 0, kZipKindHandle),
            kZipFileNotOpened);
  EXPECT_EQ(OpenZipArchive(in, 0, kZipKindHandle), nullptr) << "a closed handle";
}

TEST(UnzipToFile, MemoryTargetInPieces) {
  const std::string data = "0123456789abcdefghij";
  // Entry 0 holds exactly 20 bytes, the size of block; entry 1 holds none.
  OpenArchive a = Open({{.name = "m.txt", .data = data}, {.name = "empty.txt"}});
  char block[20] = {};
  // A full block answers MorePieces even when it holds the last byte; the next call, with nothing
  // left, answers Ok.
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, block, sizeof block, kZipKindMemory), kZipMorePieces);
  EXPECT_EQ(std::string(block, sizeof block), data);
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, block, sizeof block, kZipKindMemory), kZipOk);
  EXPECT_EQ(UnzipEntry(a.handle.get(), 1, block, sizeof block, kZipKindMemory), kZipOk)
      << "an entry of 0 bytes ends at once";

  // With 8-byte pieces the 20 bytes come as 8, 8 and 4, each answered MorePieces, then Ok; the
  // append takes min(8, remaining), 4 on the third piece.
  std::string pieces;
  char small[8];
  uint32_t result = 0;
  while ((result = UnzipEntry(a.handle.get(), 0, small, sizeof small, kZipKindMemory)) ==
         kZipMorePieces) {
    pieces.append(small, std::min(sizeof small, data.size() - pieces.size()));
  }
  EXPECT_EQ(result, kZipOk);
  EXPECT_EQ(pieces, data);

  // Asking for the record in between closes the open entry; the next piece starts anew.
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, small, sizeof small, kZipKindMemory), kZipMorePieces);
  ZipEntryInfo info{};
  EXPECT_EQ(GetZipEntryInfo(a.handle.get(), 0, &info), kZipOk);
  EXPECT_EQ(UnzipEntry(a.handle.get(), 0, small, sizeof small, kZipKindMemory), kZipMorePieces);
  EXPECT_EQ(std::string(small, 8), "01234567");
  // -1 is the count sentinel for GetZipEntryInfo but no entry for UnzipEntry, and 2 lies past the
  // last entry.
  EXPECT_EQ(UnzipEntry(a.handle.get(), -1, small, sizeof small, kZipKindMemory), kZipBadArgument);
  EXPECT_EQ(UnzipEntry(a.handle.get(), 2, small, sizeof small, kZipKindMemory), kZipBadArgument);
  EXPECT_EQ(CloseZipArchive(a.handle), kZipOk);
}

TEST(UnzipToFile, DamagedDataAndChecksumMismatch) {
  TempDirectory dir;
  const std::string data = std::string(50000, 'd');
  OpenArchive a = Open({
      // Bytes that are no deflate stream at all.
      {.name = "damaged.txt",
       .data = std::string(64, '\xFF'),
       .raw = true,
       .rawCrc = 1,
       .rawSize = 1000},
      // Stored data whose checksum is wrong.
      {.name = "crc.txt",
       .data = data,
       .method = 0,
       .raw = true,
       .rawCrc = 0x12345678,
       .rawSize = 50000},
      // Stored data shorter than the size recorded for them.
      {.name = "short.txt",
       .data = "abc",
       .method = 0,
       .raw = true,
       .rawCrc = 0x352441C2,
       .rawSize = 10},
  });
  // Each of the three entries must fail with DataFailed, with and without a file of the target
  // name already there.
  ASSERT_NE(a.handle, nullptr);
  // A failed entry leaves no file of its own, and an old file of its name as it was.
  for (int32_t index : {0, 1, 2}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::to_string(index) + (existing ? " over an old file" : ""));
      TempDirectory run;
      std::string path = run.Text() + "/entry.txt";
      if (existing) WriteFile(path, {'o', 'l', 'd'});
      EXPECT_EQ(UnzipEntry(a.handle.get(), index, path.data(), 0, kZipKindPath), kZipDataFailed);
      EXPECT_EQ(fs::exists(path), existing);
      if (existing) {
        EXPECT_EQ(ReadFile(path), "old");
      }
      // The folder holds the old file or nothing, so no temporary file outlives a failed entry.
      EXPECT_EQ(std::distance(fs::directory_iterator(run.Path()), fs::directory_iterator()),
                existing ? 1 : 0);
    }
  }

  // 60000 bytes exceed every entry, so the loop ends at the first answer other than MorePieces; a
  // memory target reports the bad checksum and the damaged stream as MemoryFailed.
  std::vector<char> block(60000);
  uint32_t result = 0;
  while ((result = UnzipEntry(a.handle.get(), 1, block.data(), static_cast<uint32_t>(block.size()),
                              kZipKindMemory)) == kZipMorePieces) {
  }
  EXPECT_EQ(result, kZipMemoryFailed);
  while ((result = UnzipEntry(a.handle.get(), 0, block.data(), static_cast<uint32_t>(block.size()),
                              kZipKindMemory)) == kZipMorePieces) {
  }
  EXPECT_EQ(result, kZipMemoryFailed);
}

TEST(UnzipToFile, DamagedHeaders) {
  auto zip = MakeZip({{.name = "a.txt", .data = "a"}, {.name = "b.txt", .data = "b"}});
  auto central = zip;
  // One byte at the start of the second central record breaks that record alone.
  central[archive_test::CentralRecordOffset(central, 1)] = 'X';
  auto handle =
      OpenZipArchive(central.data(), static_cast<uint32_t>(central.size()), kZipKindMemory);
  ASSERT_NE(handle, nullptr);
  ZipEntryInfo info{};
  EXPECT_EQ(GetZipEntryInfo(handle.get(), 0, &info), kZipOk);
  EXPECT_NE(GetZipEntryInfo(handle.get(), 1, &info), kZipOk) << "the second record is unreadable";
  EXPECT_EQ(GetZipEntryInfo(handle.get(), 0, &info), kZipOk) << "the first is still there";

  auto local = zip;
  local[0] = 'X';  // the first local header's signature
  handle = OpenZipArchive(local.data(), static_cast<uint32_t>(local.size()), kZipKindMemory);
  ASSERT_NE(handle, nullptr);
  // GetZipEntryInfo reads the local header too, so entry 0 answers HeaderMismatch while entry 1 is
  // still fine.
  EXPECT_EQ(GetZipEntryInfo(handle.get(), 0, &info), kZipHeaderMismatch);
  EXPECT_EQ(GetZipEntryInfo(handle.get(), 1, &info), kZipOk);
  // The folder does not exist; HeaderMismatch rather than FileNotOpened shows the header is
  // checked before the target is opened.
  std::string target = "/nonexistent-dir/x";
  EXPECT_EQ(UnzipEntry(handle.get(), 0, target.data(), 0, kZipKindPath), kZipHeaderMismatch);
}

// The number of entries is that of the central directory's records; where the end record
// counts otherwise, the entries past the smaller number answer 0xA00. ZIP64 end records and
// bytes before the archive are read as minizip reads them.
TEST(UnzipToFile, TheCountIsTheCentralDirectorys) {
  // 65536 entries exceed the 16-bit count of the classic end record, so Python's zipfile writes a
  // ZIP64 end record.
  const std::vector<uint8_t> zip64 = archive_test::PythonZip(
      "for i in range(65536):\n"
      "    z.writestr(zipfile.ZipInfo(str(i)), b'')\n");
  const std::vector<uint8_t> three = archive_test::PythonZip(
      "for n in 'abc':\n"
      "    z.writestr(n, n)\n");
  // 1000 'M' bytes in front shift every offset the archive records.
  std::vector<uint8_t> appended(1000 + three.size(), 'M');
  std::copy(three.begin(), three.end(), appended.begin() + 1000);
  auto zip64Counting = [&](uint64_t count) {
    std::vector<uint8_t> zip = zip64;
    // 98 = 56 for the ZIP64 end record + 20 for its locator + 22 for the end record; offsets 24
    // and 32 in the first are its two entry counts, each written over 8 bytes, low byte first.
    const size_t end = zip.size() - 98;  // the ZIP64 end record, its locator, the end record
    for (size_t field : {end + 24, end + 32}) {
      for (int i = 0; i < 8; ++i) zip[field + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return zip;
  };
  auto counting = [](std::vector<uint8_t> zip, uint16_t count) {
    archive_test::SetRecordedCount(zip, count);
    return zip;
  };
  // count is what index -1 reports and readable is how many entries read; the table has count as
  // the larger of recorded and real counts and readable as the smaller, so zip64Counting(70000)
  // gives 70000 and 65536.
  const struct {
    const char* what;
    std::vector<uint8_t> zip;
    int32_t count;
    int32_t readable;
  } cases[] = {
      {"a ZIP64 end record", zip64, 65536, 65536},
      {"a ZIP64 end record counting 3", zip64Counting(3), 65536, 3},
      {"a ZIP64 end record counting more", zip64Counting(70000), 70000, 65536},
      {"bytes before the archive", appended, 3, 3},
      {"bytes before the archive, counting 1", counting(appended, 1), 3, 1},
      {"counting 0", counting(three, 0), 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto handle = OpenZipArchive(c.zip.data(), static_cast<uint32_t>(c.zip.size()), kZipKindMemory);
    ASSERT_NE(handle, nullptr);
    ZipEntryInfo info{};
    ASSERT_EQ(GetZipEntryInfo(handle.get(), -1, &info), kZipOk);
    EXPECT_EQ(info.index, c.count);
    if (c.readable > 0) {
      EXPECT_EQ(GetZipEntryInfo(handle.get(), c.readable - 1, &info), kZipOk);
    }
    // The first index that cannot be read answers DirectoryMismatch to the record call and
    // MemoryFailed to a memory extraction.
    if (c.readable < c.count) {
      EXPECT_EQ(GetZipEntryInfo(handle.get(), c.readable, &info), kZipDirectoryMismatch);
      char block[8];
      EXPECT_EQ(UnzipEntry(handle.get(), c.readable, block, sizeof block, kZipKindMemory),
                kZipMemoryFailed);
    }
  }
}

// Names are cut to 259 bytes without splitting a two-byte character: 300 'a' keep 259; 257 'b' and
// the pair make exactly 259 and stay; 258 'b' and the pair would need 260, so the pair is dropped
// and 258 remain.
TEST(UnzipToFile, LongNamesAreCutAtACharacter) {
  const std::string fits = std::string(257, 'b') + "\xD6\xD0" + "tail";
  const std::string split = std::string(258, 'b') + "\xD6\xD0" + "tail";
  OpenArchive a = Open({{.name = std::string(300, 'a')}, {.name = fits}, {.name = split}});
  ZipEntryInfo info{};
  ASSERT_EQ(GetZipEntryInfo(a.handle.get(), 0, &info), kZipOk);
  EXPECT_EQ(std::string(info.name), std::string(259, 'a'));
  ASSERT_EQ(GetZipEntryInfo(a.handle.get(), 1, &info), kZipOk);
  EXPECT_EQ(std::string(info.name), std::string(257, 'b') + "\xD6\xD0");
  ASSERT_EQ(GetZipEntryInfo(a.handle.get(), 2, &info), kZipOk);
  EXPECT_EQ(std::string(info.name), std::string(258, 'b')) << "中 would not fit whole";
}

// `mark` with its field `field` (counted from 0 between the dashes) replaced by `value`.
std::string WithMarkField(const std::string& mark, int field, const std::string& value) {
  std::size_t begin = 0;
  // Steps past `field` dashes: for "a-b-c" and field 1, begin is 2 and end is 3, giving "a-" +
  // value + "-c".
  for (int i = 0; i < field; ++i) begin = mark.find('-', begin) + 1;
  const std::size_t end = mark.find('-', begin);
  // The last field has no dash after it, so find gives npos and nothing follows the value.
  return mark.substr(0, begin) + value + (end == std::string::npos ? "" : mark.substr(end));
}

// Where a file system has no nameless files, an extraction killed on the way leaves a named
// temporary file; the next extraction into that folder removes it, also after a reboot, and
// nothing that may be another's: a living extraction's file, another machine's, or a name of
// the user's.
TEST(UnzipToFile, TheNextExtractionRemovesWhatAnEndedOneLeft) {
  TempDirectory dir;
  // A child that waits until it is ended; ended and reaped at the latest when the test leaves,
  // so a failed assertion leaves no process behind.
  struct Writer {
    // fork runs in the member initializer, so both processes run the constructor body; the child,
    // with pid 0, pauses until killed and exits without returning into the test.
    pid_t pid = fork();
    Writer() {
      if (pid == 0) {
        pause();
        _exit(0);
      }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { End(); }
    void End() {
      // pid -1 marks a failed fork or a writer already ended, so End and the destructor may both
      // run.
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      // Reaping after the kill leaves no zombie, so the process id no longer names a living
      // process.
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  };
  Writer living;
  Writer ended;
  ASSERT_GT(living.pid, 0);
  ASSERT_GT(ended.pid, 0);
  // The temporaries are named "~<n>.<writer mark>.tmp" with the marks of a running process and of
  // one about to end.
  const std::string livingName = "~3." + WriterMarkOf(living.pid) + ".tmp";
  const std::string endedName = "~7." + WriterMarkOf(ended.pid) + ".tmp";
  // The same process id and start in an earlier boot of this machine, and on another machine
  // (of another boot, as another machine always is).
  ASSERT_EQ(std::ranges::count(WriterMarkOf(living.pid), '-'), 4) << WriterMarkOf(living.pid);
  const std::string bootMark = WithMarkField(WriterMarkOf(living.pid), 1, "b007");
  ASSERT_NE(bootMark, WriterMarkOf(living.pid));
  const std::string earlierBootName = "~8." + bootMark + ".tmp";
  const std::string otherMachineName = "~9." + WithMarkField(bootMark, 0, "0") + ".tmp";
  // ended is killed before its file is written, so its mark names a process that no longer runs.
  ended.End();
  fs::create_directory(dir.Path() / "pics");
  for (const std::string& name : {livingName, endedName, earlierBootName, otherMachineName,
                                  std::string("~0.tmp"), std::string("~1.0-1-2.tmp")}) {
    WriteFile(dir.Path() / "pics" / name, std::vector<uint8_t>(1000, 'x'));
  }

  auto extract = [&] {
    OpenArchive a = Open({{.name = "pics/1.jpg", .data = "jpeg", .external = 0x20}});
    const std::string target = dir.Text() + "\\pics\\1.jpg";
    EXPECT_EQ(UnzipEntry(a.handle.get(), 0, const_cast<char*>(target.c_str()), 0, kZipKindPath),
              kZipOk);
  };
  // The first extraction removes the ended writer's and the earlier boot's files and keeps the
  // living writer's, the other machine's and the user's.
  extract();
  EXPECT_EQ(ReadFile(dir.Path() / "pics" / "1.jpg"), "jpeg");
  EXPECT_FALSE(fs::exists(dir.Path() / "pics" / endedName));
  EXPECT_FALSE(fs::exists(dir.Path() / "pics" / earlierBootName));
  EXPECT_TRUE(fs::exists(dir.Path() / "pics" / livingName));
  EXPECT_TRUE(fs::exists(dir.Path() / "pics" / otherMachineName));
  EXPECT_TRUE(fs::exists(dir.Path() / "pics" / "~0.tmp"));
  EXPECT_TRUE(fs::exists(dir.Path() / "pics" / "~1.0-1-2.tmp"));

  living.End();
  // Once living has ended its file goes too, leaving 4: the other machine's file, the two user
  // names and 1.jpg.
  extract();
  EXPECT_FALSE(fs::exists(dir.Path() / "pics" / livingName));
  EXPECT_TRUE(fs::exists(dir.Path() / "pics" / otherMachineName));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "pics"), fs::directory_iterator()),
            4);
}
