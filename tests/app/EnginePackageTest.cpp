// The package deployment: table order, the exists-rule and the attributes, proved with tables
// of the tests' own.

#include <gtest/gtest.h>

#include <string_view>

#include "TempDirectory.h"
#include "app/EnginePackage.h"
#include "platform/win32/FileAttributes.h"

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
