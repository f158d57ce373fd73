// The extraction worker: reports, results, the ZIP test, the path routines and entries that
// would land outside the target directory.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/ExtractionPaths.h"
#include "archive/ZipExtractor.h"
#include "platform/win32/FileAttributes.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ZipFixture.h"

namespace fs = std::filesystem;
using archive_test::EntrySpec;
using archive_test::MakeZip;

namespace {

using Report = std::pair<uint32_t, uint32_t>;

// Static members, since the callback is a plain function pointer with no user data; SetUp clears
// them before each test.
struct Recorder {
  static inline std::vector<Report> reports;
  static inline std::vector<std::string> paths;
  static inline int stopAtReport = -1;

  static void Callback(uint32_t index, uint32_t total, LPCSTR path, ZipExtractor* extractor) {
    reports.emplace_back(index, total);
    paths.emplace_back(path != nullptr ? path : "<none>");
    // reports.size() - 1 is the index of the report just added; when it equals stopAtReport the
    // stop flag is raised from inside the callback.
    if (static_cast<int>(reports.size()) - 1 == stopAtReport) extractor->SetStopFlag(1);
  }
};

class ZipExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::reports.clear();
    Recorder::paths.clear();
    Recorder::stopAtReport = -1;
  }

  // Writes the archive and extracts it into `target` (a program path) with a fresh extractor.
  int32_t Extract(const std::vector<EntrySpec>& entries, const std::string& target) {
    WriteFile(archive(), MakeZip(entries));
    return ExtractFile(archive(), target);
  }

  // A fresh extractor each time, so nothing carries over from an earlier run.
  int32_t ExtractFile(const std::string& archivePath, const std::string& target) {
    ZipExtractor extractor;
    extractor.SetProgressCallback(&Recorder::Callback);
    return extractor.ExtractAllEntries(archivePath.c_str(), target.c_str());
  }

  std::string archive() const { return dir.Text() + "/update.zip"; }
  std::string target() const { return dir.Text() + "/run"; }

  TempDirectory dir;
};

// Builds only the first 32 bytes of a local header: the signature low byte first in bytes 0-3, the
// high half of the uncompressed size in bytes 24-25 and the name length in bytes 26-27; the rest
// stay zero.
std::vector<uint8_t> ZipHead(uint16_t sizeHigh, uint16_t nameLength,
                             uint32_t signature = 0x04034b50) {
  std::vector<uint8_t> head(32, 0);
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(signature >> (8 * i));
  head[24] = static_cast<uint8_t>(sizeHigh);
  head[25] = static_cast<uint8_t>(sizeHigh >> 8);
  head[26] = static_cast<uint8_t>(nameLength);
  head[27] = static_cast<uint8_t>(nameLength >> 8);
  return head;
}

}  // namespace

TEST_F(ZipExtractorTest, ThreeEntriesReportEachAndTheEnd) {
  fs::create_directory(target());
  EXPECT_EQ(Extract({{.name = "a.txt", .data = "A"},
                     {.name = "b.txt", .data = std::string(70000, 'b')},
                     {.name = "卡片.cdb", .data = "C"}},
                    target()),
            1);
  // One report before each entry with its index and the total, then one more with index equal to
  // total once all are done.
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(Recorder::paths[0], target() + "\\a.txt");
  EXPECT_EQ(Recorder::paths[3], target() + "\\卡片.cdb") << "the end report names the last entry";
  EXPECT_EQ(ReadFile(fs::path(target()) / "a.txt"), "A");
  EXPECT_EQ(ReadFile(fs::path(target()) / "b.txt"), std::string(70000, 'b'));
  EXPECT_EQ(ReadFile(fs::path(target()) / u8"卡片.cdb"), "C");
}

TEST_F(ZipExtractorTest, DirectoryEntriesAndFilesInThem) {
  // Directory entries count in the total: four entries end with the report (4, 4).
  EXPECT_EQ(Extract({{.name = "data/", .external = 0x41ED0010},
                     {.name = "data/x.cdb", .data = "x"},
                     {.name = "\x81\x5C/", .external = 0x10},
                     {.name = "\x81\x5C/y.cdb", .data = "y"}},
                    target()),
            1);
  EXPECT_EQ(ReadFile(fs::path(target()) / "data/x.cdb"), "x");
  EXPECT_EQ(ReadFile(fs::path(target()) / u8"乗/y.cdb"), "y");
  EXPECT_EQ(Recorder::reports.back(), Report(4, 4));
}

TEST_F(ZipExtractorTest, AFileWhoseFolderIsMissingFailsTheRun) {
  fs::create_directory(target());
  EXPECT_EQ(Extract({{.name = "data/x.cdb", .data = "x"}}, target()), 0);
  // The end report of a failed run names the failed entry, not a complete run.
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 1}}));
  EXPECT_FALSE(fs::exists(fs::path(target()) / "data"));
}

TEST_F(ZipExtractorTest, TheSecondEntryCannotBeWritten) {
  fs::create_directories(fs::path(target()) / "b.txt");  // a directory where a file should go
  EXPECT_EQ(Extract({{.name = "a.txt", .data = "A"},
                     {.name = "b.txt", .data = "B"},
                     {.name = "c.txt", .data = "C"}},
                    target()),
            0);
  // The run ends at the first failure: b.txt gets its report (1, 3), no end report follows, and
  // c.txt is never reached.
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 3}, {1, 3}}));
  EXPECT_EQ(ReadFile(fs::path(target()) / "a.txt"), "A") << "nothing is undone";
  EXPECT_FALSE(fs::exists(fs::path(target()) / "c.txt"));
}

// Entries reach the disk in batches (of at most 64 MiB: 256 of these entries); across batches, a
// failure or a stop still comes after the entries before it are done and before any after it
// takes its name.
TEST_F(ZipExtractorTest, ManyEntriesAreDoneInOrderUpToAFailureOrAStop) {
  // Each entry is its number plus 256 KiB, so the contents differ and 256 entries fill 64 MiB.
  constexpr int kEntries = 300;
  std::vector<EntrySpec> entries;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back(
        {.name = "e" + std::to_string(i), .data = std::to_string(i) + std::string(256 << 10, 'x')});
  }
  struct Case {
    const char* what;
    int failsAt;       // an entry whose target is a folder, or -1
    int stopAtReport;  // or -1
    int done;          // entries in place afterwards
  };
  // Entry 270 and report 200 fall past the first batch. The stop case expects 201 entries: entry
  // 200, whose report raised the flag, is still written.
  for (const Case& c : {Case{"failure", 270, -1, 270}, Case{"stop", -1, 200, 201}}) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so the recorder is reset by hand for each.
    SetUp();
    fs::remove_all(target());
    fs::create_directory(target());
    if (c.failsAt >= 0)
      fs::create_directory(fs::path(target()) / ("e" + std::to_string(c.failsAt)));
    Recorder::stopAtReport = c.stopAtReport;
    EXPECT_EQ(Extract(entries, target()), c.failsAt >= 0 ? 0 : 1);
    std::vector<Report> expected;
    for (int i = 0; i < c.done; ++i) expected.emplace_back(i, kEntries);
    // The failing entry gets its report and nothing follows it.
    if (c.failsAt >= 0) expected.emplace_back(c.failsAt, kEntries);
    EXPECT_EQ(Recorder::reports, expected);
    for (int i = 0; i < kEntries; ++i) {
      const fs::path file = fs::path(target()) / ("e" + std::to_string(i));
      if (i < c.done) {
        EXPECT_TRUE(ReadFile(file) == entries[static_cast<size_t>(i)].data) << i;
      } else if (i != c.failsAt) {
        EXPECT_FALSE(fs::exists(file)) << i;
      }
    }
    // The entries done plus, in the failure case, the folder that blocked entry 270.
    EXPECT_EQ(std::distance(fs::directory_iterator(target()), fs::directory_iterator()),
              c.done + (c.failsAt >= 0 ? 1 : 0))
        << "nothing but the entries done is left";
  }
}

TEST_F(ZipExtractorTest, TargetIsMadeLevelByLevel) {
  // Mixed separators; t exists, so a and then b are made below it.
  const std::string deep = dir.Text() + "\\t\\a/b";
  fs::create_directory(dir.Path() / "t");
  EXPECT_EQ(Extract({{.name = "f.txt", .data = "f"}}, deep), 1);
  EXPECT_EQ(ReadFile(dir.Path() / "t/a/b/f.txt"), "f");

  // A file named blocker cannot hold folders, so the target cannot be made; the run fails before
  // counting with the single report (0, 0), using the archive written before.
  WriteFile(dir.Path() / "blocker", {'x'});
  Recorder::reports.clear();
  EXPECT_EQ(ExtractFile(archive(), dir.Text() + "/blocker/sub"), 0);
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 0}}));
}

TEST_F(ZipExtractorTest, ReplacedFilesEndWithNormalAttributes) {
  fs::create_directory(target());
  const std::string existing = target() + "/a.txt";
  WriteFile(existing, {'o', 'l', 'd'});
  ASSERT_TRUE(
      SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Read-only and hidden on the old file do not stop its replacement, and the attributes in the
  // archive are not applied.
  EXPECT_EQ(Extract({{.name = "a.txt", .data = "new", .external = 0x27},
                     {.name = "b.txt", .data = "b", .external = 0x20}},
                    target()),
            1);
  EXPECT_EQ(ReadFile(existing), "new");
  EXPECT_EQ(GetFileAttributesA(existing.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA((target() + "/b.txt").c_str()), FILE_ATTRIBUTE_NORMAL)
      << "0xA1 from the archive still ends normal";
}

TEST_F(ZipExtractorTest, TheZipTestLooksAtTheFirst32Bytes) {
  // One byte short of the 32 the test reads.
  std::vector<uint8_t> cut = ZipHead(0, 1);
  cut.resize(31);
  // The name length is read as signed 16 bits, so 32768 counts as negative; a zero name length
  // passes only when the size's high half is nonzero.
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t expected;
    const char* what;
  } cases[] = {
      {ZipHead(0, 1), 1, "name length 1"},
      {ZipHead(0, 32767), 1, "name length 32767"},
      {ZipHead(0, 32768), 0, "name length 32768: negative"},
      {ZipHead(0, 0), 0, "name length 0, size below 65536"},
      {ZipHead(1, 0), 1, "name length 0, size of 65536 or more"},
      {ZipHead(0, 1, 0x06054b50), 0, "another signature"},
      {cut, 0, "31 bytes"},
      {MakeZip({}), 0, "the 22-byte archive without entries"},
  };
  const std::string path = dir.Text() + "/head.bin";
  // One extractor is reused across every case.
  ZipExtractor extractor;
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    EXPECT_EQ(extractor.IsZipFile(path.c_str()), c.expected) << c.what;
  }
  // A missing file, a directory and a null path all answer 0.
  EXPECT_EQ(extractor.IsZipFile((dir.Text() + "/missing").c_str()), 0);
  EXPECT_EQ(extractor.IsZipFile(dir.Text().c_str()), 0) << "a directory";
  EXPECT_EQ(extractor.IsZipFile(nullptr), 0);
}

TEST_F(ZipExtractorTest, RunsThatFailBeforeCounting) {
  fs::create_directory(target());
  struct Case {
    const char* archivePath;
    const char* targetPath;
    int32_t expected;
    const char* what;
  };
  // The table: -1 where the archive or the target is missing or empty, 0 where the archive is no
  // ZIP or has no entries; each run reports (0, 0) once.
  const std::string missing = dir.Text() + "/missing.zip";
  const std::string notZip = dir.Text() + "/page.html";
  const std::string empty = dir.Text() + "/empty.zip";
  WriteFile(notZip, std::vector<uint8_t>(100, '<'));
  WriteFile(empty, MakeZip({}));
  const std::string run = target();
  const Case cases[] = {
      {nullptr, run.c_str(), -1, "no archive path"},
      {missing.c_str(), run.c_str(), -1, "the archive does not exist"},
      {notZip.c_str(), nullptr, -1, "no target"},
      {notZip.c_str(), "", -1, "an empty target"},
      {notZip.c_str(), run.c_str(), 0, "not a ZIP file"},
      {empty.c_str(), run.c_str(), 0, "an archive without entries"},
  };
  for (const Case& c : cases) {
    Recorder::reports.clear();
    ZipExtractor extractor;
    extractor.SetProgressCallback(&Recorder::Callback);
    EXPECT_EQ(extractor.ExtractAllEntries(c.archivePath, c.targetPath), c.expected) << c.what;
    EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 0}})) << c.what;
  }
}

TEST_F(ZipExtractorTest, TheStopFlagEndsTheRunWithoutAnEndReport) {
  // The report for entry 0 raises the flag: the run returns 1, b.txt is never written and no end
  // report follows.
  Recorder::stopAtReport = 0;
  WriteFile(archive(), MakeZip({{.name = "a.txt", .data = "A"}, {.name = "b.txt", .data = "B"}}));
  ZipExtractor extractor;
  extractor.SetProgressCallback(&Recorder::Callback);
  EXPECT_EQ(extractor.ExtractAllEntries(archive().c_str(), target().c_str()), 1);
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 2}}));
  EXPECT_FALSE(fs::exists(fs::path(target()) / "b.txt"));
  EXPECT_EQ(extractor.StopFlag(), 1) << "a stopped run keeps its state";
  EXPECT_EQ(extractor.Total(), 2);
}

TEST_F(ZipExtractorTest, AnUnreadableSecondRecordFailsTheRun) {
  auto zip = MakeZip({{.name = "a.txt", .data = "A"}, {.name = "b.txt", .data = "B"}});
  // Breaking the second central record lets a.txt finish, reports entry 1 and then fails there.
  zip[archive_test::CentralRecordOffset(zip, 1)] = 'X';
  WriteFile(archive(), zip);
  EXPECT_EQ(ExtractFile(archive(), target()), 0);
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 2}, {1, 2}}));
  EXPECT_EQ(ReadFile(fs::path(target()) / "a.txt"), "A");
}

// Archives from another writer whose entry in the middle cannot be read: the run fails at that
// entry against the archive's own count, and nothing after it passes for complete.
TEST_F(ZipExtractorTest, AnEntryThatCannotBeReadFailsTheRunAtItsIndex) {
  // Three deflated entries of 100 bytes each, written by Python's zipfile.
  const std::string three =
      "z.writestr('a.txt', 'A' * 100, compress_type=zipfile.ZIP_DEFLATED)\n"
      "z.writestr('b.txt', 'B' * 100, compress_type=zipfile.ZIP_DEFLATED)\n"
      "z.writestr('c.txt', 'C' * 100, compress_type=zipfile.ZIP_DEFLATED)\n";
  struct Case {
    const char* what;
    std::vector<uint8_t> zip;
    uint32_t failsAt;
    uint32_t total = 3;
    bool mayExtract = false;  // a reader that can read the entry extracts all of it
  };
  std::vector<Case> cases;
  {
    auto zip = archive_test::PythonZip(three);
    // Breaks the signature of the second local header.
    zip[archive_test::LocalHeaderOffset(zip, 1)] = 'X';
    cases.push_back({"damaged second local header", zip, 1});
  }
  cases.push_back({"LZMA in the middle",
                   archive_test::PythonZip("z.writestr('a.txt', 'A')\n"
                                           "z.writestr('b.txt', 'B' * 100, "
                                           "compress_type=zipfile.ZIP_LZMA)\n"
                                           "z.writestr('c.txt', 'C')\n"),
                   1});
  cases.push_back({"bzip2 in the middle",
                   archive_test::PythonZip("z.writestr('a.txt', 'A')\n"
                                           "z.writestr('b.txt', 'B' * 100, "
                                           "compress_type=zipfile.ZIP_BZIP2)\n"
                                           "z.writestr('c.txt', 'C')\n"),
                   1});
  for (uint16_t method : {uint16_t{9}, uint16_t{99}}) {
    auto zip = archive_test::PythonZip(three);
    // Rewrites entry 1's method field to 9 or 99; the test expects that entry to fail.
    archive_test::SetMethod(zip, 1, method);
    cases.push_back({method == 9 ? "Deflate64 in the middle" : "AES in the middle", zip, 1});
  }
  {
    auto zip = archive_test::PythonZip(three);
    // The end record claims 5 entries while 3 records exist, so all three extract and the run
    // fails at index 3 with total 5.
    archive_test::SetRecordedCount(zip, 5);
    cases.push_back({"end record announcing more entries", zip, 3, 5});
  }
  cases.push_back({"ZIP64 entry in the middle",
                   archive_test::PythonZip("z.writestr('a.txt', 'A')\n"
                                           "with z.open('b.txt', 'w', force_zip64=True) as f:\n"
                                           "    f.write(b'B' * 100)\n"
                                           "z.writestr('c.txt', 'C')\n"),
                   1, 3, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory run;
    Recorder::reports.clear();
    WriteFile(archive(), c.zip);
    const int32_t result = ExtractFile(archive(), run.Text());
    EXPECT_EQ(ReadFile(archive()), std::string(c.zip.begin(), c.zip.end())) << "archive kept";
    // A reader that can read the ZIP64 entry extracts all three and reports (3, 3); one that
    // cannot must fail like the other cases.
    if (c.mayExtract && result == 1) {
      EXPECT_EQ(Recorder::reports.back(), Report(c.total, c.total));
      EXPECT_EQ(ReadFile(run.Path() / "b.txt"), std::string(100, 'B'));
      EXPECT_EQ(ReadFile(run.Path() / "c.txt"), "C");
      continue;
    }
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(Recorder::reports.empty());
    // The last report names the failing index, and there is one report for each index up to it.
    EXPECT_EQ(Recorder::reports.back(), Report(c.failsAt, c.total)) << "no completion";
    EXPECT_EQ(Recorder::reports.size(), c.failsAt + 1);
    EXPECT_TRUE(fs::exists(run.Path() / "a.txt"));
    // c.txt may exist only where the failure lies past it, as in the count case.
    EXPECT_FALSE(fs::exists(run.Path() / "c.txt") && c.failsAt < 2);
  }
}

// The program unpacks <run>\update.zip into <run>: an entry of that name must not cut the
// archive it is read from.
TEST_F(ZipExtractorTest, AnEntryNamedLikeTheArchiveFailsWithoutTouchingIt) {
  // The entry named update.zip comes first or second.
  for (int position : {0, 1}) {
    SCOPED_TRACE(position);
    TempDirectory run;
    const std::string self = run.Text() + "/update.zip";
    std::vector<EntrySpec> entries = {{.name = "a.txt", .data = "A"},
                                      {.name = "b.txt", .data = "B"}};
    entries.insert(entries.begin() + position, {.name = "update.zip", .data = "not the archive"});
    const std::vector<uint8_t> zip = MakeZip(entries);
    WriteFile(self, zip);
    Recorder::reports.clear();
    EXPECT_EQ(ExtractFile(self, run.Text()), 0);
    // The run fails at the entry's own index, and the archive's bytes are unchanged.
    EXPECT_EQ(Recorder::reports.back(), Report(position, 3));
    EXPECT_EQ(ReadFile(self), std::string(zip.begin(), zip.end()));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(run.Path())) files += entry.is_regular_file();
    // Regular files left: the archive plus the entries before the one named like it.
    EXPECT_EQ(files, 1 + position) << "no temporary file is left";
  }
}

// Each entry takes the place of the old file only once it is whole and checked.
TEST_F(ZipExtractorTest, AnExistingFileIsKeptWholeWhenItsEntryFails) {
  struct Case {
    const char* what;
    EntrySpec entry;
    rlim_t sizeLimit = RLIM_INFINITY;
  } cases[] = {
      {"damaged data",
       {.name = "b.txt",
        .data = std::string(64, '\xFF'),
        .raw = true,
        .rawCrc = 1,
        .rawSize = 900}},
      {"checksum mismatch",
       {.name = "b.txt",
        .data = std::string(5000, 'n'),
        .method = 0,
        .raw = true,
        .rawCrc = 7,
        .rawSize = 5000}},
      {"full disk", {.name = "b.txt", .data = std::string(200000, 'n')}, 65536},
  };
  for (bool readOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (readOnly ? ", read-only" : ""));
      TempDirectory run;
      const fs::path old = run.Path() / "b.txt";
      WriteFile(old, std::vector<uint8_t>(300, 'o'));
      if (readOnly) fs::permissions(old, fs::perms::owner_read);
      const auto zip = MakeZip({{.name = "a.txt", .data = "A"}, c.entry, {.name = "c.txt"}});
      WriteFile(archive(), zip);
      Recorder::reports.clear();
      rlimit saved{};
      getrlimit(RLIMIT_FSIZE, &saved);
      // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
      // the test process.
      const auto previous = signal(SIGXFSZ, SIG_IGN);
      rlimit limited = saved;
      // The soft limit may not exceed the hard limit.
      limited.rlim_cur = std::min(c.sizeLimit, saved.rlim_max);
      setrlimit(RLIMIT_FSIZE, &limited);
      const int32_t result = ExtractFile(archive(), run.Text());
      // Restored right after the run, so the test's own reads and writes are not limited.
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, previous);
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 3}, {1, 3}}));
      EXPECT_EQ(ReadFile(old), std::string(300, 'o'));
      // The owner-write bit of the old file is as it was before the run.
      EXPECT_EQ(fs::status(old).permissions() & fs::perms::owner_write,
                readOnly ? fs::perms::none : fs::perms::owner_write);
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(run.Path())) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      // c.txt is never reached, and no partial or temporary file is left.
      EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"})) << "no partial file";
    }
  }
}

TEST_F(ZipExtractorTest, NamesFromOtherWriters) {
  // A jar keeps no directory attribute; Python flags names as UTF-8.
  WriteFile(archive(),
            archive_test::PythonZip("d = zipfile.ZipInfo('META-INF/')\n"
                                    "d.external_attr = 0\n"
                                    "z.writestr(d, '')\n"
                                    "z.writestr('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0')\n"
                                    "z.writestr('\\u5361\\u7247/', '')\n"
                                    "z.writestr('\\u5361\\u7247/\\u4e2d.cdb', 'C')\n"));
  // Both folders and both files count: four entries end with (4, 4), and META-INF is made even
  // without a directory attribute.
  EXPECT_EQ(ExtractFile(archive(), target()), 1);
  EXPECT_EQ(Recorder::reports.back(), Report(4, 4));
  EXPECT_EQ(ReadFile(fs::path(target()) / "META-INF/MANIFEST.MF"), "Manifest-Version: 1.0");
  EXPECT_EQ(ReadFile(fs::path(target()) / u8"卡片/中.cdb"), "C");
  // The end report's path uses backslashes throughout.
  EXPECT_EQ(Recorder::paths.back(), target() + "\\卡片\\中.cdb");

  // A UTF-8 name that code page 936 cannot hold (Thai) fails its entry.
  Recorder::reports.clear();
  TempDirectory run;
  WriteFile(archive(), archive_test::PythonZip("z.writestr('a.txt', 'A')\n"
                                               "z.writestr('\\u0e01.txt', 'T')\n"
                                               "z.writestr('c.txt', 'C')\n"));
  EXPECT_EQ(ExtractFile(archive(), run.Text()), 0);
  EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 3}, {1, 3}}));
  EXPECT_FALSE(fs::exists(run.Path() / "c.txt"));
}

TEST_F(ZipExtractorTest, NamesThatDifferOnlyInUndefinedBytesAreNotMerged) {
  for (const char* first : {"\xFF.txt", "\xA1\x40.txt", "ok.txt"}) {
    SCOPED_TRACE(first);
    TempDirectory run;
    Recorder::reports.clear();
    WriteFile(archive(), MakeZip({{.name = first, .data = "1"},
                                  {.name = "\xFF.txt", .data = "2"},
                                  {.name = "\xA1\x40.txt", .data = "3"}}));
    EXPECT_EQ(ExtractFile(archive(), run.Text()), 0);
    // With ok.txt first the failure comes at index 1 after one file; otherwise the first entry
    // fails and no file is written.
    const uint32_t at = std::string(first) == "ok.txt" ? 1 : 0;
    EXPECT_EQ(Recorder::reports.back(), Report(at, 3));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(run.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, static_cast<int>(at));
  }
}

// A patch that carries the download engine's library while the program has it loaded: the
// library is in use, so its entry fails and the library stays as it was, working.
TEST_F(ZipExtractorTest, TheLoadedEngineLibraryIsInUseAndKeptWhole) {
  const fs::path library = dir.Path() / "xldl.dll";
  // A copy of the library inside dir, so the patch targets this copy while it is loaded.
  fs::copy_file(XLDL_LIBRARY_PATH, library);
  const std::string original = ReadFile(library);
  void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(loaded, nullptr) << dlerror();
  using Init = int32_t (*)();
  auto init = reinterpret_cast<Init>(dlsym(loaded, "XL_Init"));
  ASSERT_NE(init, nullptr);
  // The library works before the patch: XL_Init answers 1.
  EXPECT_EQ(init(), 1);

  // 3 MiB of replacement bytes for the library's entry.
  const std::string replacement(3 * 1024 * 1024, '\xCC');
  WriteFile(archive(), MakeZip({{.name = "a.txt", .data = "A"},
                                {.name = "xldl.dll", .data = replacement},
                                {.name = "c.txt", .data = "C"}}));
  EXPECT_EQ(ExtractFile(archive(), dir.Text()), 0);
  EXPECT_EQ(Recorder::reports.back(), Report(1, 3)) << "the failure names its entry";
  EXPECT_TRUE(ReadFile(library) == original) << "the library is not replaced";
  EXPECT_FALSE(fs::exists(dir.Path() / "c.txt"));
  EXPECT_EQ(init(), 1) << "the next engine call works";
  dlclose(loaded);
}

TEST_F(ZipExtractorTest, EntriesOutsideTheTargetAreNeverWritten) {
  const char* names[] = {"../evil.txt", "a/../../evil.txt",  "..\\evil.txt", "/tmp/evil.txt",
                         "\\evil.txt",  "C:\\evil.txt",      "c:evil.txt",   "ok/..",
                         "..",          "x/..\\..\\evil.txt"};
  for (const char* name : names) {
    for (bool directory : {false, true}) {
      SCOPED_TRACE(std::string(name) + (directory ? " (directory)" : ""));
      TempDirectory outer;
      // The target lies two levels below outer, so a name that climbs past it would still land in
      // outer and show in the listing.
      const std::string run = outer.Text() + "/run/inner";
      Recorder::reports.clear();
      WriteFile(
          outer.Path() / "u.zip",
          MakeZip(
              {{.name = "ok.txt", .data = "ok"},
               {.name = name, .data = "evil", .external = directory ? 0x41ED0010u : 0x81A40000u}}));
      EXPECT_EQ(ExtractFile((outer.Path() / "u.zip").string(), run), 0);
      // Each escaping entry fails at index 1 after ok.txt, whether a file or a directory.
      EXPECT_EQ(Recorder::reports, (std::vector<Report>{{0, 2}, {1, 2}}));
      EXPECT_EQ(ReadFile(fs::path(run) / "ok.txt"), "ok");
      std::vector<std::string> found;
      for (const auto& e : fs::recursive_directory_iterator(outer.Path())) {
        found.push_back(e.path().lexically_relative(outer.Path()).string());
      }
      std::sort(found.begin(), found.end());
      // The whole listing of outer: nothing beyond the target, the extracted file and the archive.
      EXPECT_EQ(found, (std::vector<std::string>{"run", "run/inner", "run/inner/ok.txt", "u.zip"}));
      // An absolute name must not be written at its own path either.
      EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }
  }
}

TEST_F(ZipExtractorTest, WithoutACallbackNothingIsCounted) {
  WriteFile(archive(), MakeZip({{.name = "a.txt", .data = "A"}}));
  ZipExtractor extractor;
  EXPECT_EQ(extractor.ExtractAllEntries(archive().c_str(), target().c_str()), 1);
  // Without a callback nothing is counted: Total stays 0 and CountEntries(nullptr) gives 0.
  EXPECT_EQ(extractor.Total(), 0);
  EXPECT_EQ(extractor.CountEntries(nullptr), 0);
  EXPECT_EQ(ReadFile(fs::path(target()) / "a.txt"), "A");
}

TEST(ExtractionPaths, TrailingBackslashesAndSlashes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"D:\\t", "D:\\t\\"},
      {"D:\\t\\", "D:\\t\\"},
      {"", "\\"},
      {"\x81\x5C", "\x81\x5C\\"},
  };
  // A backslash is added unless the text already ends in one as a separator; in "\x81\x5C" the
  // last byte is the second of a pair, so one is added, and "" becomes "\\".
  for (const Case& c : cases) {
    DbcsString s;
    s.Assign(c.in);
    EXPECT_EQ(EnsureTrailingBackslash(s), 1);
    EXPECT_STREQ(s.Text(), c.out) << c.in;
  }
  // Slashes become backslashes, while the two-byte pair in between is left as it is.
  char name[] = "a/b/\xD6\xD0/c";
  EXPECT_EQ(SlashesToBackslashes(name), 1);
  EXPECT_STREQ(name, "a\\b\\\xD6\xD0\\c");
}

TEST(ExtractionPaths, CreateDirectoryPath) {
  TempDirectory dir;
  // The last folder is 乗 (0x81 0x5C): its second byte is not a separator.
  const std::string jou = dir.Text() + "\\p\\\x81\x5C";
  // With 1 every level is made, and a folder that already exists counts as made.
  EXPECT_NE(CreateDirectoryPath(jou.c_str(), 1), 0);
  EXPECT_TRUE(fs::is_directory(dir.Path() / u8"p/乗"));
  EXPECT_FALSE(fs::exists(dir.Path() / "p" / "\x81")) << "no folder from the lead byte alone";
  EXPECT_NE(CreateDirectoryPath(jou.c_str(), 1), 0) << "an existing directory counts as made";
  // With 0 only the last level is made: the call fails when it exists, or, for r/s, when its
  // parent is missing.
  EXPECT_EQ(CreateDirectoryPath(jou.c_str(), 0), 0) << "the single call fails when it exists";
  EXPECT_NE(CreateDirectoryPath((dir.Text() + "/q").c_str(), 0), 0);
  EXPECT_EQ(CreateDirectoryPath((dir.Text() + "/r/s").c_str(), 0), 0);
  WriteFile(dir.Path() / "file", {'x'});
  // A file in the way fails the call, and nothing is made below it.
  EXPECT_EQ(CreateDirectoryPath((dir.Text() + "/file/s/t").c_str(), 1), 0);
  EXPECT_FALSE(fs::exists(dir.Path() / "file/s"));
}
