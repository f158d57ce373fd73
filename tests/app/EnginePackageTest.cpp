// The package deployment: table order, the exists-rule and the attributes, proved with tables
// of the tests' own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string_view>

#include "app/EnginePackage.h"
#include "platform/win32/FileAttributes.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool Hidden(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

using Kind = PackageEntry::Kind;

TEST(EnginePackageTest, WritesEntriesInTableOrderWithTheirAttributes) {
  TempDirectory run;
  const std::vector<PackageEntry> table = {
      {"\\engine.dll", Kind::File, Bytes("engine"), FILE_ATTRIBUTE_HIDDEN},
      {"\\parts", Kind::Folder, {}, FILE_ATTRIBUTE_HIDDEN},
      {"\\parts\\one.dll", Kind::File, Bytes("one"), 0},
      {"\\parts\\two.exe", Kind::File, Bytes("two"), 0},
  };
  DeployEnginePackage(run.Text(), table);

  EXPECT_EQ(ReadFile(run.Path() / "engine.dll"), "engine");
  EXPECT_TRUE(Hidden(run.Path() / "engine.dll"));
  EXPECT_TRUE(std::filesystem::is_directory(run.Path() / "parts"));
  EXPECT_TRUE(Hidden(run.Path() / "parts"));
  EXPECT_EQ(ReadFile(run.Path() / "parts" / "one.dll"), "one");
  EXPECT_EQ(ReadFile(run.Path() / "parts" / "two.exe"), "two");
  EXPECT_FALSE(Hidden(run.Path() / "parts" / "one.dll"));
}

TEST(EnginePackageTest, AFileListedBeforeItsFolderFindsNoFolderYet) {
  TempDirectory run;
  const std::vector<PackageEntry> table = {
      {"\\parts\\one.dll", Kind::File, Bytes("one"), 0},
      {"\\parts", Kind::Folder, {}, FILE_ATTRIBUTE_HIDDEN},
  };
  DeployEnginePackage(run.Text(), table);

  EXPECT_TRUE(std::filesystem::is_directory(run.Path() / "parts"));
  EXPECT_FALSE(std::filesystem::exists(run.Path() / "parts" / "one.dll"));
}

TEST(EnginePackageTest, WritesOnlyWhereNothingOfThatNameExists) {
  TempDirectory run;
  const std::vector<PackageEntry> table = {
      {"\\engine.dll", Kind::File, Bytes("engine"), FILE_ATTRIBUTE_HIDDEN},
      {"\\parts", Kind::Folder, {}, FILE_ATTRIBUTE_HIDDEN},
      {"\\parts\\one.dll", Kind::File, Bytes("one"), 0},
      {"\\parts\\two.exe", Kind::File, Bytes("two"), 0},
  };
  DeployEnginePackage(run.Text(), table);

  // An old engine stays as it is; a deleted companion comes back on the next start; a folder
  // in a file's place counts as present.
  WriteFile(run.Path() / "engine.dll", "old engine");
  std::filesystem::remove(run.Path() / "parts" / "one.dll");
  std::filesystem::remove(run.Path() / "parts" / "two.exe");
  std::filesystem::create_directory(run.Path() / "parts" / "two.exe");
  DeployEnginePackage(run.Text(), table);

  EXPECT_EQ(ReadFile(run.Path() / "engine.dll"), "old engine");
  EXPECT_EQ(ReadFile(run.Path() / "parts" / "one.dll"), "one");
  EXPECT_TRUE(std::filesystem::is_directory(run.Path() / "parts" / "two.exe"));
}

// A start that ended while writing (killed, crashed, disk full) must not leave half a file
// under the name, which every later start would keep.
TEST(EnginePackageTest, AFileAppearsWholeOrNotAtAll) {
  TempDirectory run;
  const std::string bytes(256 * 1024, 'x');
  const std::vector<PackageEntry> table = {
      {"\\engine.dll", Kind::File, Bytes(bytes), FILE_ATTRIBUTE_HIDDEN},
  };
  // A write the file system stops half way (here the file size limit) leaves nothing.
  const auto deployWithSizeLimit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    DeployEnginePackage(run.Text(), table);
    std::_Exit(0);
  };
  EXPECT_EXIT(deployWithSizeLimit(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::is_empty(run.Path()));

  // What a start killed on the way leaves is removed by the next, which writes the file.
  WriteFile(run.Path() / "engine.dll.partial", "cut sh");
  DeployEnginePackage(run.Text(), table);
  EXPECT_EQ(ReadFile(run.Path() / "engine.dll"), bytes);
  EXPECT_TRUE(Hidden(run.Path() / "engine.dll"));
  EXPECT_FALSE(std::filesystem::exists(run.Path() / "engine.dll.partial"));
}

TEST(EnginePackageTest, AFileAnotherStartIsWritingIsLeftToIt) {
  TempDirectory run;
  const std::vector<PackageEntry> table = {
      {"\\engine.dll", Kind::File, Bytes("engine"), FILE_ATTRIBUTE_HIDDEN},
  };
  WriteFile(run.Path() / "engine.dll.partial", "being writ");
  const int writer = open((run.Path() / "engine.dll.partial").c_str(), O_RDONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  DeployEnginePackage(run.Text(), table);
  EXPECT_EQ(ReadFile(run.Path() / "engine.dll.partial"), "being writ");
  // Each start writes under a temporary name of its own: this one still gets its engine.
  EXPECT_EQ(ReadFile(run.Path() / "engine.dll"), "engine");
  close(writer);
}

TEST(EnginePackageTest, TheProgramsPackageIsTheEngineLibraryAndItsFolder) {
  const std::vector<PackageEntry>& table = EnginePackage();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_STREQ(table[0].suffix, "\\xldl.dll");
  EXPECT_EQ(table[0].kind, Kind::File);
  EXPECT_EQ(table[0].attribute, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(table[0].bytes.empty());
  EXPECT_STREQ(table[1].suffix, "\\download");
  EXPECT_EQ(table[1].kind, Kind::Folder);
  EXPECT_EQ(table[1].attribute, FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace
