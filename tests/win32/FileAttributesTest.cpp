/*
 * Checks GetFileAttributesA and SetFileAttributesA on a real temporary directory. Read-only maps
 * onto the write permission bits of files, while hidden, system and archive are kept in the
 * user.DOSATTRIB extended attribute. SetUp makes one file whose non-ASCII name is held in the ANSI
 * code page, and the helpers read back its permission bits and raw stored attribute through Linux
 * calls. Tests that need extended attributes first probe for them and skip where the file system
 * has none.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileAttributes.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

class FileAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is built in UTF-8 and turned into the ANSI code page for the Win32-style calls. It
    // is turned back to UTF-8 wherever a Linux call needs the real path.
    file_ = run_.Text() + "/" + Utf8ToAnsi(reinterpret_cast<const char*>(u8"卡片.dat"));
    WriteFile(AnsiToUtf8(file_), "data");
  }

  mode_t Mode(const std::string& ansiPath) {
    struct stat st {};
    EXPECT_EQ(stat(AnsiToUtf8(ansiPath).c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits, so modes compare as plain numbers.
    return st.st_mode & 07777;
  }

  std::string Stored(const std::string& ansiPath) {
    char value[64];
    ssize_t n = getxattr(AnsiToUtf8(ansiPath).c_str(), "user.DOSATTRIB", value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(n));
  }

  // A throwaway file shows whether this file system accepts user extended attributes, so dependent
  // tests can skip instead of fail.
  bool XattrsWork() {
    std::string probe = run_.Text() + "/probe";
    WriteFile(probe, "");
    bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    unlink(probe.c_str());
    return ok;
  }

  TempDirectory run_;
  std::string file_;
};

TEST_F(FileAttributesTest, PlainFileAndMissingEntry) {
  // With no stored marks and the write bits present, a file reads as FILE_ATTRIBUTE_NORMAL. A
  // directory reads as FILE_ATTRIBUTE_DIRECTORY alone.
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA((run_.Text() + "/missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(SetFileAttributesA((run_.Text() + "/missing").c_str(), FILE_ATTRIBUTE_HIDDEN), FALSE);
  EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(run_.Text().c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileAttributesTest, ReadOnlyIsTheWritePermission) {
  ASSERT_EQ(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
  // Read-only clears all three write bits (0222) of owner, group and others. Clearing it restores
  // at least the owner's write bit.
  EXPECT_EQ(Mode(file_) & 0222, 0u);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_NORMAL), TRUE);
  EXPECT_NE(Mode(file_) & S_IWUSR, 0u);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileAttributesTest, BackslashPathsReachTheSameFile) {
  std::string windowsPath = file_;
  // run_.Text().size() indexes the '/' that SetUp put after the directory, so only that separator
  // becomes a backslash.
  windowsPath[run_.Text().size()] = '\\';
  ASSERT_EQ(SetFileAttributesA(windowsPath.c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileAttributesTest, HiddenSystemArchiveAreStored) {
  if (!XattrsWork()) GTEST_SKIP() << "no user extended attributes here";
  ASSERT_EQ(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            TRUE);
  // Hidden (0x2) and archive (0x20) are stored together as the hexadecimal text 0x22.
  EXPECT_EQ(Stored(file_), "0x22");
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

  // Changing the stored bits of a read-only file works and keeps it read-only.
  const DWORD all = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_EQ(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
  // This call adds hidden and system while the file already lacks its write bits. It must still
  // succeed and leave those bits cleared.
  ASSERT_EQ(SetFileAttributesA(file_.c_str(), all), TRUE);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), all);
  EXPECT_EQ(Mode(file_) & 0222, 0u);

  ASSERT_EQ(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_NORMAL), TRUE);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_NORMAL);
  // Going back to normal leaves no readable user.DOSATTRIB value at all.
  EXPECT_EQ(Stored(file_), "<none>");
}

TEST_F(FileAttributesTest, HiddenDirectory) {
  if (!XattrsWork()) GTEST_SKIP() << "no user extended attributes here";
  // The Win32-style calls get a backslash path, while the folder itself is made through the slash
  // form of the same path.
  std::string folder = run_.Text() + "\\download";
  ASSERT_TRUE(fs::create_directory(AnsiToUtf8(run_.Text() + "/download")));
  ASSERT_EQ(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN), TRUE);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL), TRUE);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);

  // A read-only directory can still be written into.
  const mode_t before = Mode(run_.Text() + "/download");
  ASSERT_EQ(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  // On a directory, read-only is reported but the permission bits stay as they were, so entries
  // can still be added.
  EXPECT_EQ(Mode(run_.Text() + "/download"), before);
  ASSERT_EQ(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL), TRUE);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileAttributesTest, UnreadableStoredValueIsIgnored) {
  if (!XattrsWork()) GTEST_SKIP() << "no user extended attributes here";
  std::string path = AnsiToUtf8(file_);
  // Neither the non-numeric junk nor the stored value 0x8 changes what the getter reports; both
  // read as a plain file.
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "junk", 4, 0), 0);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "0x8", 3, 0), 0);
  EXPECT_EQ(GetFileAttributesA(file_.c_str()), FILE_ATTRIBUTE_NORMAL);
}

// A name the program marks ("download", "xldl.dll") may be a link someone put there: the change
// acts on the name, never on the file or folder the link leads to, and a FIFO is marked
// without being opened.
TEST_F(FileAttributesTest, ChangesActOnTheNameNeverOnWhatALinkLeadsTo) {
  TempDirectory elsewhere;
  const fs::path privateFile = elsewhere.Path() / "private.key";
  WriteFile(privateFile, "key");
  ASSERT_EQ(chmod(privateFile.c_str(), 0400), 0);
  const fs::path privateFolder = elsewhere.Path() / "folder";
  fs::create_directory(privateFolder);
  for (const fs::path& target : {privateFile, privateFolder}) {
    SCOPED_TRACE(target);
    const std::string link = run_.Text() + "/download";
    // The link named download points first at a read-only file outside run_, then at a folder
    // there.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    for (DWORD attributes :
         {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY}) {
      SCOPED_TRACE(attributes);
      // Every attribute, even NORMAL, is refused on the link name. The target's mode and stored
      // marks must stay as before.
      EXPECT_EQ(SetFileAttributesA((run_.Text() + "\\download").c_str(), attributes), FALSE);
      struct stat after {};
      ASSERT_EQ(stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(Stored(target.string()), "<none>");
    }
    fs::remove(link);
  }

  const std::string fifo = run_.Text() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO is marked without being opened, and its mode goes from 0644 to 0444, so only the write
  // bits are cleared.
  ASSERT_EQ(SetFileAttributesA(fifo.c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
  EXPECT_EQ(Mode(fifo), 0444u);
}

}  // namespace
