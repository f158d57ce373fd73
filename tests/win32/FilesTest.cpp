// The global-memory, lstr*, file, directory and file-time services the extraction stands on.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Directories.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/FileTime.h"
#include "platform/win32/Files.h"
#include "platform/win32/GlobalMemoryTesting.h"
#include "platform/win32/Lstr.h"
#include "tests/support/Files.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ZipFixture.h"

namespace fs = std::filesystem;

namespace {

// Joins the two 32-bit halves of a FILETIME into one 64-bit count of 100-nanosecond ticks, so
// times compare as single numbers.
uint64_t Ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FromUnix(int64_t seconds) {
  // 11644473600 is the number of seconds from the FILETIME origin to the Unix epoch, and 10^7
  // ticks make a second. So FromUnix(0) is 116444736000000000, and FromUnix(-86400) still gives a
  // positive tick count.
  const uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
  // The low 32 bits go to dwLowDateTime and the rest to dwHighDateTime, the inverse of Ticks.
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

HANDLE CreateForWriting(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  // Share mode 0 lets no other handle open the file while this one lives. CREATE_ALWAYS makes the
  // file or truncates an existing one.
  return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
}

}  // namespace

TEST(GlobalMemory, ZeroFilledBlocksAndStaleHandles) {
  // Comparing the live block count before and after shows that nothing in the test leaves a block
  // behind.
  const int before = LiveGlobalBlockCountForTesting();
  auto* block = static_cast<unsigned char*>(GlobalAlloc(GMEM_ZEROINIT, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  // GlobalFree returns null when it frees a live block. It hands its argument back when the
  // pointer is no live block, whether already freed or never allocated.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalFree(block), block) << "a freed block is answered, not freed twice";
  int local = 0;
  EXPECT_EQ(GlobalFree(&local), &local);
  // A moveable block is not offered: the request fails with null.
  EXPECT_EQ(GlobalAlloc(0x0002 /* moveable */, 8), nullptr);
  EXPECT_EQ(LiveGlobalBlockCountForTesting(), before);
}

TEST(Lstr, CopyConcatenateAndCompare) {
  char buffer[16] = {};
  EXPECT_EQ(lstrcpyA(buffer, "ab"), buffer);
  EXPECT_EQ(lstrcatA(buffer, "cd"), buffer);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(lstrlenA(buffer), 4);
  // A null string counts as length 0. Copying from null or appending null returns null.
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrcatA(buffer, nullptr), nullptr);

  // Each case gives the expected sign of the exact and of the case-folding comparison. A null
  // pointer compares equal to the empty string, and a shorter prefix sorts first.
  struct Case {
    const char* a;
    const char* b;
    int exact;
    int ignoringCase;
  } cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "ABC", 1, 0},
      {"abc", "abd", -1, -1},
      {"", nullptr, 0, 0},
      {"ab", "abc", -1, -1},
      // The second byte of a double-byte character is never folded: 0x81 0x41 and 0x81 0x61
      // are different characters.
      {"\x81\x41", "\x81\x61", -1, -1},
      {"\xD6\xD0x", "\xD6\xD0X", 1, 0},
  };
  for (const Case& c : cases) {
    // Only the sign is checked, since the compare functions may return any negative or positive
    // number.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    EXPECT_EQ(sign(lstrcmpA(c.a, c.b)), c.exact) << c.a;
    EXPECT_EQ(sign(lstrcmpiA(c.a, c.b)), c.ignoringCase) << c.a;
  }
}

TEST(Files, WriteThroughAHandleAndAnswerStaleHandles) {
  TempDirectory dir;
  const std::string path = dir.Text() + "\\out.bin";
  HANDLE file = CreateForWriting(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  char byte = 0;
  DWORD read = 0;
  // The handle keeps the access it was opened with: a handle from CreateForWriting refuses to
  // read.
  EXPECT_FALSE(ReadFile(file, &byte, 1, &read, nullptr)) << "opened for writing only";
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadFile(dir.Path() / "out.bin"), "hello");

  // After closing, the same value is stale: every call on it fails or reports FILE_TYPE_UNKNOWN.
  // So do null, INVALID_HANDLE_VALUE and a made-up value.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(GetFileType(file), FILE_TYPE_UNKNOWN);
  EXPECT_FALSE(SetFileTime(file, nullptr, nullptr, nullptr));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(0x1234)), FILE_TYPE_UNKNOWN);

  // A later handle never takes the number of a closed one.
  HANDLE again = CreateForWriting(path);
  // Because handle numbers are not reused, a kept copy of a closed handle can never reach a later
  // file.
  EXPECT_NE(again, file);
  CloseHandle(again);
}

TEST(Files, CreateAlwaysReplacesAndAppliesAttributes) {
  TempDirectory dir;
  const std::string path = dir.Text() + "/a.txt";
  // Creating with READONLY still gives a handle that may write. The mark only stops later
  // openings.
  HANDLE file = CreateForWriting(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr)) << "the creating handle may write";
  CloseHandle(file);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

  // A read-only file is neither replaced nor deleted, also for the superuser.
  EXPECT_EQ(CreateForWriting(path), INVALID_HANDLE_VALUE);
  // Re-creating with CREATE_ALWAYS and deleting both fail, so the content written before stays.
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(ReadFile(path), "new");

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  // Once the mark is cleared, CREATE_ALWAYS truncates the file to zero bytes and applies the
  // NORMAL attributes passed by CreateForWriting.
  file = CreateForWriting(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_FALSE(fs::exists(path));
}

TEST(Files, RefusesDirectoriesLongPathsAndMissingFolders) {
  TempDirectory dir;
  // A directory, a path through a missing folder, the empty path and a null path all give
  // INVALID_HANDLE_VALUE.
  EXPECT_EQ(CreateForWriting(dir.Text()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateForWriting(dir.Text() + "\\missing\\a.txt"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateForWriting(""), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);

  std::string name = dir.Text() + "/";
  // MAX_PATH is 260, so fits fills the path to 259 bytes and tooLong to 260. With a 20-byte
  // prefix, for example, fits adds 239 'a's and tooLong adds 240 'b's.
  std::string fits = name + std::string(MAX_PATH - 1 - name.size(), 'a');
  std::string tooLong = name + std::string(MAX_PATH - name.size(), 'b');
  HANDLE file = CreateForWriting(fits);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << "259 bytes fit";
  CloseHandle(file);
  EXPECT_EQ(CreateForWriting(tooLong), INVALID_HANDLE_VALUE) << "260 bytes do not";
}

TEST(Files, SharingIsEnforcedByDeviceAndInode) {
  TempDirectory dir;
  const std::string path = dir.Text() + "/archive.zip";
  WriteFile(path, {'z', 'i', 'p'});
  // Another spelling of the same file: the check goes by the file, not by its name.
  const std::string other = dir.Text() + "\\.\\archive.zip";
  const std::string fresh = dir.Text() + "/fresh.bin";
  WriteFile(fresh, {'n'});
  // Each share mode decides what may happen while a reader holds the file. FILE_SHARE_WRITE admits
  // the writer, and FILE_SHARE_DELETE lets MoveFileExA replace the name.
  struct Case {
    DWORD share;
    bool writable;
    bool replaceable;
  } cases[] = {
      {FILE_SHARE_READ, false, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, true, false},
      {FILE_SHARE_READ | FILE_SHARE_DELETE, false, true},
  };
  // The writer opens the other spelling with share mode 0 and CREATE_ALWAYS, which truncates on
  // success. The three bytes are then written back so each case starts from the same content.
  auto writable = [&] {
    HANDLE writer = CreateForWriting(other);
    if (writer == INVALID_HANDLE_VALUE) return false;
    CloseHandle(writer);
    WriteFile(path, {'z', 'i', 'p'});
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Clearing the last error first ensures the ERROR_SHARING_VIOLATION checked below comes from
    // this attempt.
    SetLastError(0);
    EXPECT_EQ(writable(), c.writable);
    if (!c.writable) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      EXPECT_EQ(ReadFile(path), "zip") << "nothing is cut";
    }
    HANDLE copy = nullptr;
    // The duplicate is made before the reader is closed, so the sharing checks that follow run
    // against the duplicate alone.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), reader, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    CloseHandle(reader);
    EXPECT_EQ(writable(), c.writable) << "a duplicate shares as its original";

    // fresh is moved over the other spelling of the archive. The open duplicate allows this only
    // when it carries FILE_SHARE_DELETE.
    const bool moved = MoveFileExA(fresh.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING);
    EXPECT_EQ(moved, c.replaceable);
    if (moved) {
      // After a successful move the archive name holds fresh's byte and fresh is gone. Renaming
      // back and rewriting the archive restores both files for the next case.
      fs::rename(path, fresh);
      WriteFile(path, {'z', 'i', 'p'});
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    CloseHandle(copy);
    // With no handle left open, the writer succeeds whatever share mode the case used.
    EXPECT_TRUE(writable()) << "once closed, the file is free";
  }
}

TEST(Files, MoveFileReplacesInOneStep) {
  TempDirectory dir;
  const std::string from = dir.Text() + "/new.tmp";
  const std::string to = dir.Text() + "/\xBF\xA8.txt";  // 卡
  WriteFile(from, {'n'});
  // The existing file is made under its UTF-8 name, while to spells the same name in ANSI bytes.
  // So the moves below show that both names reach one file.
  WriteFile(dir.Path() / u8"卡.txt", {'o'});
  // Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
  // ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a read-only file is not replaced";
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFile(dir.Path() / u8"卡.txt"), "n");
  EXPECT_FALSE(fs::exists(from));
  // The source is gone after the successful move, so moving it again fails with
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  fs::create_directory(dir.Path() / "sub");
  // A directory as the target is refused with ERROR_ACCESS_DENIED, even with the replace flag.
  EXPECT_FALSE(MoveFileExA(to.c_str(), (dir.Text() + "/sub").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a directory is not replaced";
}

// A nameless file shows in its directory only once it is named, never over an existing file,
// and is gone when its handle is closed unnamed.
TEST(Files, UnnamedFileAppearsWholeOrNotAtAll) {
  TempDirectory dir;
  const std::string name = dir.Text() + "/\xBF\xA8.txt";  // 卡
  auto entries = [&] {
    // Counts every entry in the directory, so any leftover, temporary or not, would show up.
    return std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
  };

  HANDLE dropped = CreateUnnamedFile(dir.Text().c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(dropped, INVALID_HANDLE_VALUE);
  // A null pointer for the count of bytes written is accepted by this WriteFile.
  ASSERT_TRUE(WriteFile(dropped, "part", 4, nullptr, nullptr));
  EXPECT_EQ(entries(), 0);
  EXPECT_TRUE(CloseHandle(dropped));
  EXPECT_EQ(entries(), 0) << "an unnamed file leaves nothing behind";
  // The child makes and writes an unnamed file, then kills itself with SIGKILL, so none of its
  // cleanup runs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE cut = CreateUnnamedFile(dir.Text().c_str(), FILE_ATTRIBUTE_NORMAL);
    if (cut != INVALID_HANDLE_VALUE) WriteFile(cut, "part", 4, nullptr, nullptr);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have died by the signal rather than returning, for the empty directory to mean
  // anything.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(entries(), 0) << "nor does a process that is killed while writing it";

  HANDLE file = CreateUnnamedFile(dir.Text().c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(file, "new", 3, nullptr, nullptr));
  WriteFile(dir.Path() / u8"卡.txt", {'o', 'l', 'd'});
  // Naming never replaces. With a file already at the name, the call fails with
  // ERROR_ALREADY_EXISTS and the old content stays.
  EXPECT_FALSE(NameUnnamedFile(file, name.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadFile(dir.Path() / u8"卡.txt"), "old");
  fs::remove(dir.Path() / u8"卡.txt");
  // A name in a missing folder fails, and the unnamed file stays usable for the next try.
  EXPECT_FALSE(NameUnnamedFile(file, (dir.Text() + "/missing/a.txt").c_str()));
  EXPECT_TRUE(NameUnnamedFile(file, name.c_str()));
  EXPECT_FALSE(NameUnnamedFile(file, (dir.Text() + "/second.txt").c_str()))
      << "a named file gets no second name";
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadFile(dir.Path() / u8"卡.txt"), "new");
  // The READONLY given at creation survives naming and closing.
  EXPECT_EQ(GetFileAttributesA(name.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(entries(), 1);

  // Hidden, system and archive marks are given before the name and stay with the file; where
  // the file system keeps no marks, the file is made all the same.
  const DWORD marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
  const std::string markedName = dir.Text() + "/marked.txt";
  HANDLE marked = CreateUnnamedFile(dir.Text().c_str(), marks);
  ASSERT_NE(marked, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(marked, "data", 4, nullptr, nullptr));
  // The marked file is not yet an entry, so the count stays at the one earlier file until
  // NameUnnamedFile succeeds.
  EXPECT_EQ(entries(), 1);
  EXPECT_TRUE(NameUnnamedFile(marked, markedName.c_str()));
  EXPECT_TRUE(CloseHandle(marked));
  EXPECT_EQ(ReadFile(dir.Path() / "marked.txt"), "data");
  // Only an error saying the operation is unsupported counts as a file system without marks. In
  // that case only READONLY, held in the permission bits, is expected back.
  const bool keepsMarks = ::setxattr(markedName.c_str(), "user.probe", "1", 1, 0) == 0 ||
                          (errno != ENOTSUP && errno != EOPNOTSUPP);
  EXPECT_EQ(GetFileAttributesA(markedName.c_str()), keepsMarks ? marks : FILE_ATTRIBUTE_READONLY);

  // Places that are no directory are refused.
  EXPECT_EQ(CreateUnnamedFile(name.c_str(), FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateUnnamedFile((dir.Text() + "/missing").c_str(), FILE_ATTRIBUTE_NORMAL),
            INVALID_HANDLE_VALUE);
  // An invalid handle cannot be given a name.
  EXPECT_FALSE(NameUnnamedFile(INVALID_HANDLE_VALUE, name.c_str()));
}

// A Text without an exact system form is an invalid name for every file call, so two such
// names never reach one file.
TEST(Files, NamesWithoutAnExactSystemFormAreInvalid) {
  TempDirectory dir;
  const std::string valid = dir.Text() + "/ok.txt";
  WriteFile(valid, {'k'});
  // Each of these byte sequences has no exact form in the system encoding. Create, move, delete
  // and directory creation must each report ERROR_INVALID_NAME, with the last error cleared before
  // each call.
  for (const char* name : {"\xFF.txt", "\xA1\x40.txt", "cut\xB0"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.Text() + "/" + name;
    SetLastError(0);
    EXPECT_EQ(CreateForWriting(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(valid.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  // Only ok.txt remains, so none of the refused calls made or moved anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Files, SetFileTimeAppliesAccessAndWriteTimes) {
  TempDirectory dir;
  const std::string path = dir.Text() + "/t.txt";
  HANDLE file = CreateForWriting(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME creation = FromUnix(1000);
  const FILETIME access = FromUnix(1700000000);
  const FILETIME write = FromUnix(1600000000);
  // stat gives no creation time, so only the access and write times are checked afterwards.
  EXPECT_TRUE(SetFileTime(file, &creation, &access, &write));
  CloseHandle(file);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1700000000);

  // A null time and a time of 0 leave the time as it is; times before 1970 are kept too.
  file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const FILETIME zero{};
  const FILETIME early = FromUnix(-86400);
  // A zero FILETIME counts as no change, like nullptr. FromUnix(-86400), one day before the Unix
  // epoch, must come through as a negative tv_sec.
  EXPECT_TRUE(SetFileTime(file, nullptr, &zero, &early));
  CloseHandle(file);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_sec, -86400);
}

TEST(Files, DuplicateSharesThePosition) {
  TempDirectory dir;
  const std::string path = dir.Text() + "/d.txt";
  WriteFile(path, {'0', '1', '2', '3', '4', '5'});
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // SetFilePointer returns the new position, 2 bytes from the start.
  EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  char bytes[8] = {};
  DWORD read = 0;
  // Reading 2 bytes through the copy moves the one shared position from 2 to 4, which the original
  // then reports.
  EXPECT_TRUE(ReadFile(copy, bytes, 2, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "23");
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 4u);
  // Asking for 8 bytes at position 4 of a 6-byte file succeeds with only 2 read.
  EXPECT_TRUE(ReadFile(file, bytes, 8, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "45") << "fewer bytes at the end";
  CloseHandle(file);
  CloseHandle(copy);
  // Once both handles are closed, the original value can no longer be duplicated.
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS));
}

TEST(Directories, CreateDirectoryAndCurrentDirectory) {
  TempDirectory dir;
  const std::string sub = dir.Text() + "\\sub";
  EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  // An existing directory is refused, as is one under a missing parent. A trailing backslash is
  // accepted.
  EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr)) << "exists";
  EXPECT_TRUE(fs::is_directory(dir.Path() / "sub"));
  EXPECT_FALSE(CreateDirectoryA((dir.Text() + "\\x\\y").c_str(), nullptr)) << "parent missing";
  EXPECT_TRUE(CreateDirectoryA((dir.Text() + "\\z\\").c_str(), nullptr));
  // 乗 (0x81 0x5C): the second byte is not a separator.
  EXPECT_TRUE(CreateDirectoryA((dir.Text() + "\\\x81\x5C").c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(dir.Path() / u8"乗"));

  archive_test::CurrentDirectory inside(dir.Path());
  char buffer[MAX_PATH] = {};
  // On success the return value is the length without the terminating zero.
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer, length), fs::current_path().string());
  // A buffer of exactly length bytes has no room for the terminator, so the call returns the size
  // needed, length + 1. A zero-sized null buffer gives the same answer.
  EXPECT_EQ(GetCurrentDirectoryA(length, buffer), length + 1) << "too small: the size needed";
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), length + 1);
}

TEST(FileTime, DosAndSystemTimes) {
  FILETIME t{};
  // 2025-04-12 12:00:00.
  ASSERT_TRUE(DosDateTimeToFileTime(0x5A8C, 0x6000, &t));
  EXPECT_EQ(Ticks(t), Ticks(FromUnix(1744459200)));
  // 1980-01-01 00:00:00, the first DOS day; 2107-12-31 23:59:58, the last.
  ASSERT_TRUE(DosDateTimeToFileTime(0x0021, 0x0000, &t));
  EXPECT_EQ(Ticks(t), Ticks(FromUnix(315532800)));
  ASSERT_TRUE(DosDateTimeToFileTime(0xFF9F, 0xBF7D, &t));
  EXPECT_EQ(Ticks(t), Ticks(FromUnix(4354819198LL)));
  EXPECT_FALSE(DosDateTimeToFileTime(0x0000, 0, &t)) << "month 0, day 0";
  // 0x005E gives month (0x5E >> 5) & 0xF = 2 and day 0x5E & 0x1F = 30, a day that month lacks.
  EXPECT_FALSE(DosDateTimeToFileTime(0x005E, 0, &t)) << "February 30";
  // 0xC000 >> 11 gives hour 24, one past the last valid hour.
  EXPECT_FALSE(DosDateTimeToFileTime(0x0021, 0xC000, &t)) << "hour 24";

  SYSTEMTIME s{};
  s.wYear = 1601;
  s.wMonth = 1;
  s.wDay = 1;
  ASSERT_TRUE(SystemTimeToFileTime(&s, &t));
  // The first day of year 1601 is tick 0, the FILETIME origin.
  EXPECT_EQ(Ticks(t), 0u);
  // The fields follow the SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
  // milliseconds. The day of week is left 0.
  s = SYSTEMTIME{2000, 2, 0, 29, 23, 59, 59, 999};
  ASSERT_TRUE(SystemTimeToFileTime(&s, &t));
  // The 999 milliseconds add 999 × 10000 = 9990000 ticks to the whole-second time.
  EXPECT_EQ(Ticks(t), Ticks(FromUnix(951868799)) + 9990000);
  s = SYSTEMTIME{1900, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&s, &t)) << "1900 is no leap year";
  s = SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0};
  // A time before the FILETIME origin has no tick count and is refused, as is a null SYSTEMTIME.
  EXPECT_FALSE(SystemTimeToFileTime(&s, &t));
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, &t));
}

// The program's own names hold files: a link at such a name is not followed and a FIFO or a
// device is not opened, whichever way the name is opened, so that nothing elsewhere is read,
// cut or written and nothing waits on a pipe.
TEST(Files, NamesThatAreNoFileAreNeitherFollowedNorOpened) {
  TempDirectory dir;
  TempDirectory elsewhere;
  const fs::path victim = elsewhere.Path() / "private.txt";
  WriteFile(victim, "private");
  struct Case {
    const char* what;
    std::function<bool(const std::string& at)> plant;
  };
  // Each case plants one kind of non-file at the program's name. A plant returns false when the
  // system refuses it.
  const Case cases[] = {
      {"a link to a file",
       [&](const std::string& at) { return symlink(victim.c_str(), at.c_str()) == 0; }},
      {"a link to nowhere",
       [&](const std::string& at) {
         return symlink((elsewhere.Path() / "new.txt").c_str(), at.c_str()) == 0;
       }},
      {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0666) == 0; }},
      {"a device",
       [](const std::string& at) {
         return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // the null device
       }},
  };
  struct Opening {
    DWORD access;
    DWORD disposition;
  };
  const Opening openings[] = {{GENERIC_READ, OPEN_EXISTING},
                              {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
                              {GENERIC_WRITE, CREATE_ALWAYS},
                              {GENERIC_WRITE, TRUNCATE_EXISTING}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = dir.Text() + "/update.zip";
    // A refused plant is tolerated only with EPERM, and that case is then skipped rather than
    // failed.
    if (!c.plant(at)) {
      EXPECT_EQ(errno, EPERM) << "only a device may be refused, to a user without the right";
      continue;
    }
    struct stat planted {};
    // lstat records what sits at the name itself, not what a link leads to, so the later
    // comparison shows the name still holds the planted entry.
    ASSERT_EQ(lstat(at.c_str(), &planted), 0);
    for (const Opening& o : openings) {
      SCOPED_TRACE(o.disposition);
      SetLastError(0);
      // Every access and disposition pair, from OPEN_EXISTING to TRUNCATE_EXISTING, must fail with
      // ERROR_ACCESS_DENIED. A handle that is returned anyway is closed so the loop goes on.
      HANDLE file = CreateFileA(at.c_str(), o.access, FILE_SHARE_READ, nullptr, o.disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      struct stat now {};
      ASSERT_EQ(lstat(at.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode, planted.st_mode) << "the name holds what was planted";
      EXPECT_EQ(ReadFile(victim), "private");
      // The dangling link points at new.txt, so its absence shows that no opening created a file
      // through the link.
      EXPECT_FALSE(fs::exists(elsewhere.Path() / "new.txt"));
    }
    // The planted entry is removed so the next case can plant at the same path.
    fs::remove(at);
  }
}

namespace {

// The path of a shared library this process has loaded whose name holds `part`.
std::string LoadedLibrary(const std::string& part) {
  std::istringstream maps(ReadFile("/proc/self/maps"));
  for (std::string line; std::getline(maps, line);) {
    // A maps line ends with its file path, which starts at the first '/'. Lines without one, such
    // as anonymous mappings, are skipped.
    const size_t path = line.find('/');
    if (path != std::string::npos && line.find(part, path) != std::string::npos) {
      // The first matching line wins. An empty string means no such library is loaded.
      return line.substr(path);
    }
  }
  return {};
}

}  // namespace

// The image of a running program and a library a process has loaded are in use, known by
// their file and not by their name or bytes: they are neither written, nor replaced, nor
// deleted until the process is gone, while a copy of the same bytes is free.
TEST(Files, ARunningProgramAndItsLoadedLibraryAreInUse) {
  TempDirectory dir;
  const std::string library = LoadedLibrary("libz.so");
  ASSERT_FALSE(library.empty());
  const fs::path program = dir.Path() / "update.exe";
  const fs::path loaded = dir.Path() / "xldl.dll";
  const fs::path copy = dir.Path() / "copy.exe";
  // program and copy hold the same bytes, but only program is started, so only it is an image in
  // use.
  fs::copy_file("/bin/sleep", program);
  fs::copy_file("/bin/sleep", copy);
  fs::copy_file(library, loaded);
  // LD_PRELOAD makes the child load the copied library, so loaded is in use as a library of a
  // running process.
  const pid_t running = StartChild({program.string(), "60"}, dir.Path(),
                                   EnvironmentWith({{"LD_PRELOAD", loaded.string()}}));
  ASSERT_GT(running, 0);
  // Waiting until the child's maps list loaded keeps the checks from running before the library is
  // mapped.
  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile("/proc/" + std::to_string(running) + "/maps").find(loaded.string()) !=
           std::string::npos;
  }));
  const std::string fresh = dir.Text() + "/fresh";
  // Returns the errors of three steps in order: opening for write, replacing through MoveFileExA
  // from a fresh file with the same bytes, and deleting. 0 marks success.
  auto attempts = [&](const fs::path& target) {
    const std::string path = target.string();
    std::vector<DWORD> errors;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    errors.push_back(file == INVALID_HANDLE_VALUE ? GetLastError() : 0);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // fresh is rewritten on every call, since a successful move uses it up.
    WriteFile(fresh, ReadFile(target));
    errors.push_back(
        MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError());
    errors.push_back(DeleteFileA(path.c_str()) ? 0 : GetLastError());
    return errors;
  };
  const std::vector<DWORD> inUse(3, ERROR_SHARING_VIOLATION);
  for (const fs::path& target : {program, loaded}) {
    SCOPED_TRACE(target);
    const std::string bytes = ReadFile(target);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    EXPECT_EQ(attempts(target), inUse);
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    // An unchanged inode shows the name was not swapped for a new file, and equal bytes show
    // nothing was written.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file is still the one in use";
    EXPECT_TRUE(ReadFile(target) == bytes);
  }
  // On the unused copy all three steps succeed, which also deletes it.
  EXPECT_EQ(attempts(copy), std::vector<DWORD>(3, 0)) << "a copy is no image";
  // Once the process ends, neither image is in use, so the same three steps must succeed on both.
  EndProcess(running);
  for (const fs::path& target : {program, loaded}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(attempts(target), std::vector<DWORD>(3, 0)) << "free once the process is gone";
  }
}
