// The file services on file systems that lack the exclusive rename, hard links or locks (FUSE
// file systems, NFS without a lock manager), made to answer as those do through the testing
// library's fakes of the system calls.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/WriterMark.h"
#include "platform/frame/Files.h"
#include "platform/win32/ExclusiveRename.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/FileCallFaultsTesting.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

class FileFallbacksTest : public testing::Test {
 protected:
  void TearDown() override { ResetFileCallFailuresForTesting(); }
  TempDirectory temp_;
  const fs::path dir_ = temp_.Path();
};

struct FileSystemCase {
  const char* what;
  int exclusiveRename;  // errno of the exclusive rename, 0 when it works
  int link;             // errno of a second link, 0 when it works
};

const FileSystemCase kFileSystems[] = {
    {"the exclusive rename", 0, 0},
    {"no exclusive rename (FUSE: EINVAL)", EINVAL, 0},
    {"no exclusive rename (ENOSYS)", ENOSYS, 0},
    {"no exclusive rename (EOPNOTSUPP)", EOPNOTSUPP, 0},
    {"neither exclusive rename nor links (fusefat, exfat-fuse)", EINVAL, EPERM},
    {"neither exclusive rename nor links (EOPNOTSUPP)", EINVAL, EOPNOTSUPP},
};

TEST_F(FileFallbacksTest, RenamingNeverReplacesAndFailsOnlyWhenNothingWasRenamed) {
  for (const FileSystemCase& c : kFileSystems) {
    SCOPED_TRACE(c.what);
    FailFileCallsForTesting(FileCall::ExclusiveRename, c.exclusiveRename);
    FailFileCallsForTesting(FileCall::Link, c.link);
    WriteFile(dir_ / "update(1).exe", "new");
    EXPECT_EQ(RenameWithoutReplacing(dir_ / "update(1).exe", dir_ / "update.exe"), 0);
    EXPECT_EQ(EntryNames(dir_), std::vector<std::string>{"update.exe"});
    EXPECT_EQ(ReadFile(dir_ / "update.exe"), "new");

    // A name that is taken stays as it is, and so does the file that was to be renamed.
    WriteFile(dir_ / "update(1).exe", "newer");
    EXPECT_EQ(RenameWithoutReplacing(dir_ / "update(1).exe", dir_ / "update.exe"), EEXIST);
    EXPECT_EQ(ReadFile(dir_ / "update.exe"), "new");
    EXPECT_EQ(ReadFile(dir_ / "update(1).exe"), "newer");

    // A missing file is an error of its own; a folder is renamed without a link.
    EXPECT_EQ(RenameWithoutReplacing(dir_ / "missing", dir_ / "other"), ENOENT);
    fs::create_directory(dir_ / "folder");
    EXPECT_EQ(RenameWithoutReplacing(dir_ / "folder", dir_ / "moved"), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "moved"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

struct LockCase {
  const char* what;
  int error;  // errno of flock, 0 when locks work
};

const LockCase kLocks[] = {
    {"locks", 0},
    {"NFS without a lock manager (ENOLCK)", ENOLCK},
    {"no locks (EOPNOTSUPP)", EOPNOTSUPP},
};

TEST_F(FileFallbacksTest, ThePackageIsWrittenWholeWithOrWithoutLocks) {
  const std::string bytes(300 * 1024, 'x');
  for (const LockCase& c : kLocks) {
    for (const FileSystemCase& fileSystem : kFileSystems) {
      SCOPED_TRACE(std::string(c.what) + ", " + fileSystem.what);
      FailFileCallsForTesting(FileCall::Flock, c.error);
      FailFileCallsForTesting(FileCall::ExclusiveRename, fileSystem.exclusiveRename);
      FailFileCallsForTesting(FileCall::Link, fileSystem.link);
      const std::string path = (dir_ / "xldl.dll").string();
      EXPECT_TRUE(frame::WriteNewFile(path, text::Bytes(bytes.begin(), bytes.end()),
                                      FILE_ATTRIBUTE_HIDDEN));
      EXPECT_EQ(ReadFile(path), bytes);
      EXPECT_EQ(EntryNames(dir_), std::vector<std::string>{"xldl.dll"});
      // A file of the name is never replaced.
      EXPECT_FALSE(frame::WriteNewFile(path, text::Bytes{'o'}, 0));
      EXPECT_EQ(ReadFile(path), bytes);
      EXPECT_EQ(EntryNames(dir_), std::vector<std::string>{"xldl.dll"});
      fs::remove(path);
    }
  }
}

// Without locks, a leftover is removed only when its writer is known to have ended.
TEST_F(FileFallbacksTest, WithoutLocksOnlyTheLeftoverOfAnEndedWriterIsRemoved) {
  for (const LockCase& c : kLocks) {
    SCOPED_TRACE(c.what);
    FailFileCallsForTesting(FileCall::Flock, c.error);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      pause();
      _exit(0);
    }
    const std::string mark = WriterMarkOf(writer);
    ASSERT_FALSE(mark.empty());
    const fs::path working = dir_ / ("xldl.dll." + mark + ".partial");
    const fs::path foreign = dir_ / "xldl.dll.0-1-2.partial";
    WriteFile(working, "being writ");
    WriteFile(foreign, "another machine's");
    // Another start writing with locks holds its lock; without them its mark shows it lives.
    const int held = open(working.c_str(), O_RDONLY);
    if (c.error == 0) {
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    frame::RemoveUnfinishedFile((dir_ / "xldl.dll").string());
    EXPECT_EQ(ReadFile(working), "being writ");
    close(held);

    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(frame::RemoveUnfinishedFile((dir_ / "xldl.dll").string()));
    EXPECT_FALSE(fs::exists(working));
    // Where locks work, no lock is held on it; where none do, its writer cannot be told.
    EXPECT_EQ(fs::exists(foreign), c.error != 0);
    fs::remove(foreign);
  }
}

}  // namespace
