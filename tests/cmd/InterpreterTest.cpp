// The command interpreter run as its own program on batch files in a directory of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "platform/win32/FileAttributes.h"
#include "tests/cmd/CmdTestSupport.h"

namespace cmdtest {
namespace {

// The exit code stays -1 when the interpreter could not be started or its exit was not seen.
struct BatchRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(work.Path().empty()); }

  fs::path Dir() const { return work.Path(); }

  // Runs `text` as "test.bat" with `interpreter` in the work directory.
  BatchRun Run(const std::string& text, const std::string& interpreter = CMD_INTERPRETER) {
    WriteFile(Dir() / "test.bat", text);
    const fs::path out = Dir() / "out.txt";
    const fs::path err = Dir() / "err.txt";
    pid_t pid = Spawn({interpreter, "/c", "test.bat"}, Dir(), out, err);
    BatchRun run;
    if (pid < 0) return run;
    run.exitCode = WaitForExit(pid).value_or(-1);
    run.output = ReadFile(out);
    run.errors = ReadFile(err);
    return run;
  }

  void Touch(const std::string& name) { WriteFile(Dir() / name, "x"); }
  bool Exists(const std::string& name) const { return fs::exists(Dir() / name); }

  TempDirectory work{kWorkRoot};
};

TEST_F(Interpreter, DelHonoursReadOnlyAndHiddenUnlessForcedAndAllAttributes) {
  Touch("probe");
  // Probes whether user extended attributes can be written in this directory, since the hidden
  // mark set below needs them.
  if (::setxattr((Dir() / "probe").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
    GTEST_SKIP() << "no extended attributes here for the hidden mark";
  }
  struct Case {
    std::string switches;
    DWORD attributes;
    bool deleted;
    std::string message;
  };
  // /f lets del remove read-only files, /a lets it see hidden or system ones, and switch case does
  // not matter. Without /a a hidden file is reported missing, without /f a read-only one is
  // denied, and any file left means exit code 1.
  const std::vector<Case> cases = {
      {"/q /f /a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true, ""},
      {"/q /f /a", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true, ""},
      {"/Q /F /A", FILE_ATTRIBUTE_NORMAL, true, ""},
      {"/q", FILE_ATTRIBUTE_NORMAL, true, ""},
      {"/q", FILE_ATTRIBUTE_READONLY, false, "Access is denied."},
      {"/q /f", FILE_ATTRIBUTE_HIDDEN, false, "Could Not Find"},
      {"/q /a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, false, "Access is denied."},
  };
  for (const Case& c : cases) {
    const std::string name = "victim.txt";
    Touch(name);
    ASSERT_TRUE(SetFileAttributesA((Dir() / name).c_str(), c.attributes));
    // The quote is left open, so the first case reads del /q /f /a "%cd%\victim.txt and the path
    // runs to the line's end.
    BatchRun run = Run("@echo off\r\ndel " + c.switches + " \"%cd%\\" + name);
    EXPECT_EQ(!Exists(name), c.deleted) << c.switches << " " << c.attributes;
    EXPECT_EQ(run.exitCode, c.deleted ? 0 : 1) << c.switches << " " << c.attributes;
    if (!c.message.empty()) {
      EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    // Clears the attributes before removing, so a read-only leftover cannot stop the next case
    // from writing the file anew.
    if (Exists(name)) {
      SetFileAttributesA((Dir() / name).c_str(), FILE_ATTRIBUTE_NORMAL);
      fs::remove(Dir() / name);
    }
  }
}

TEST_F(Interpreter, AnUnclosedQuoteRunsToTheEndOfTheLine) {
  Touch("a");
  Touch("a b.txt");
  Touch("x y.txt");
  // With no closing quote, the first del takes "<CD>\a b.txt" as one word, so "a" survives. The
  // ren line closes its quotes and gets two separate words.
  BatchRun run =
      Run("@echo off\r\n"
          "del /q /f /a \"%CD%\\a b.txt\r\n"
          "ren \"%cd%\\x y.txt\" \"z w.txt\"");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Exists("a"));
  EXPECT_FALSE(Exists("a b.txt"));
  EXPECT_FALSE(Exists("x y.txt"));
  EXPECT_TRUE(Exists("z w.txt"));
}

TEST_F(Interpreter, UnknownCommandsAndRefusedLinesAreReportedAndTheBatchGoesOn) {
  Touch("one");
  Touch("two");
  Touch("three");
  // Lines end in a bare LF here. The line with & is refused as a whole, so neither two nor three
  // goes, and /z is an unknown switch for del.
  BatchRun run =
      Run("@echo off\n"
          "frobnicate /x\n"
          "del /q one\n"
          "del /q two & del /q three\n"
          "del /z three\n"
          "echo hello\n");
  EXPECT_NE(run.errors.find("'frobnicate' is not recognized"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("not supported"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("Invalid switch"), std::string::npos) << run.errors;
  EXPECT_FALSE(Exists("one"));
  EXPECT_TRUE(Exists("two"));
  EXPECT_TRUE(Exists("three"));
}

TEST_F(Interpreter, EchoShowsLinesUntilItIsTurnedOff) {
  // Echo starts on: the first line is shown after a prompt ending in '>', @ hides only its own
  // line, and after echo off later lines are not shown.
  BatchRun run = Run("del /q gone\r\n@del /q quiet\r\necho off\r\ndel /q hidden");
  EXPECT_NE(run.output.find(">del /q gone"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(">echo off"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("quiet"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("hidden"), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("Could Not Find"), std::string::npos) << run.errors;
}

TEST_F(Interpreter, AnOverlongLineEndsTheBatch) {
  Touch("kept");
  // 8200 characters push the second line past what the interpreter takes; the batch stops with
  // exit code 1, and the third line never runs.
  BatchRun run = Run("@echo off\r\ndel /q " + std::string(8200, 'x') + "\r\ndel /q kept");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("The input line is too long."), std::string::npos) << run.errors;
  EXPECT_TRUE(Exists("kept"));
}

TEST_F(Interpreter, BadBatchFilesAnswerWithoutRunningAnything) {
  Touch("kept");
  // Larger than the interpreter reads.
  BatchRun large = Run("del /q kept\r\n" + std::string(1 << 20, ' '));
  EXPECT_EQ(large.exitCode, 1);
  EXPECT_NE(large.errors.find("too large"), std::string::npos) << large.errors;
  EXPECT_TRUE(Exists("kept"));

  // A batch file that does not exist and a call with no arguments both end with exit code 1.
  pid_t pid = Spawn({CMD_INTERPRETER, "/c", "missing.bat"}, Dir());
  EXPECT_EQ(WaitForExit(pid), 1);
  pid = Spawn({CMD_INTERPRETER}, Dir());
  EXPECT_EQ(WaitForExit(pid), 1);

  // The length of fifteen keeps the NUL inside the first line. That makes the line malformed, so
  // "kept" is not deleted.
  BatchRun binary = Run(std::string("del /q kept\0x\r\n", 15) + "\xff\xfe\x81");
  EXPECT_TRUE(Exists("kept"));
  EXPECT_NE(binary.errors.find("syntax"), std::string::npos) << binary.errors;
}

TEST_F(Interpreter, DelLeavesDirectoriesAndWildcardsAlone) {
  fs::create_directory(Dir() / "folder");
  Touch("folder/inside");
  Touch("star");
  // Both lines leave their quotes open. Del refuses a folder and a name holding '*', and each
  // failure makes the exit code 1.
  BatchRun run = Run("@echo off\r\ndel /q /f /a \"%cd%\\folder\r\ndel /q /f /a \"%cd%\\st*");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Exists("folder/inside"));
  EXPECT_TRUE(Exists("star"));
}

TEST_F(Interpreter, ACurrentDirectoryHoldingWildcardCharactersIsTakenAsItStands) {
  // Such a folder can hold the updater here, and its swap must still work there.
  const fs::path folder = Dir() / "games*?";
  fs::create_directory(folder);
  WriteFile(folder / "update.exe", "old");
  WriteFile(folder / "update(1).exe", "new");
  WriteFile(folder / "test.bat",
            "@echo off\r\ndel /q /f /a \"%cd%\\update.exe\r\nren \"%cd%\\update(1).exe\" "
            "update.exe\r\ndel /q \"%cd%\\up*");
  const pid_t pid =
      Spawn({CMD_INTERPRETER, "/c", "test.bat"}, folder, Dir() / "out.txt", Dir() / "err.txt");
  EXPECT_EQ(WaitForExit(pid), 1) << "the wildcard of the batch's own text is still refused";
  EXPECT_EQ(ReadFile(folder / "update.exe"), "new") << ReadFile(Dir() / "err.txt");
  EXPECT_FALSE(fs::exists(folder / "update(1).exe"));
}

TEST_F(Interpreter, RenRenamesWithinItsFolderAndNeverReplaces) {
  fs::create_directory(Dir() / "sub");
  Touch("sub/old");
  Touch("sub/taken");
  Touch("sub/keep");
  BatchRun run =
      Run("@echo off\r\n"
          "ren \"%cd%\\sub\\old\" new\r\n"
          "ren \"%cd%\\sub\\keep\" taken\r\n"
          "ren \"%cd%\\sub\\keep\" ..\\moved\r\n"
          "ren \"%cd%\\sub\\missing\" other");
  EXPECT_TRUE(Exists("sub/new"));
  EXPECT_FALSE(Exists("sub/old"));
  EXPECT_TRUE(Exists("sub/keep"));
  EXPECT_EQ(ReadFile(Dir() / "sub/taken"), "x");
  EXPECT_FALSE(Exists("moved"));
  EXPECT_NE(run.errors.find("A duplicate file name exists"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("The syntax of the command is incorrect."), std::string::npos);
  EXPECT_NE(run.errors.find("cannot find the file"), std::string::npos) << run.errors;
}

TEST_F(Interpreter, StartRunsNameDotExeFromTheCurrentDirectoryWithoutWaiting) {
  // start leaves prog running detached. As subreaper, this process inherits it, so it can be
  // checked and ended below.
  BecomeSubreaper();
  // As a download leaves it: no execute permission.
  fs::copy_file(CMD_TEST_PROGRAM, Dir() / "prog.exe");
  fs::permissions(Dir() / "prog.exe", fs::perms::owner_read | fs::perms::owner_write);
  BatchRun run =
      Run("@echo off\r\nstart prog one \"two words\"\r\nstart missing\r\ndel /q test.bat");
  EXPECT_NE(run.errors.find("cannot find the file"), std::string::npos) << run.errors;
  EXPECT_FALSE(Exists("test.bat"));
  // start does not wait, so the test polls until the program has written its started file. That
  // file holds its directory and arguments, one per line.
  ASSERT_TRUE(WaitUntil([&] { return StartedPrograms(Dir()).size() == 1; }));
  const pid_t started = StartedPrograms(Dir())[0];
  EXPECT_TRUE(IsRunning(started));
  EXPECT_EQ(StartedProgramLines(Dir(), started),
            (std::vector<std::string>{Dir().string(), "one", "two words"}));
  // The interpreter gave the file the execute bit that the copy lacked.
  EXPECT_TRUE((fs::status(Dir() / "prog.exe").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  EndProcess(started);
}

TEST_F(Interpreter, TaskkillEndsEveryProcessOfTheNameAndWaitsForThemButSparesItself) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnProcessIds;
  const std::string victim = "victim-" + std::to_string(::getpid()) + ".exe";
  fs::create_directory(Dir() / "elsewhere");
  fs::copy_file(CMD_TEST_PROGRAM, Dir() / victim);
  fs::copy_file(CMD_TEST_PROGRAM, Dir() / "elsewhere" / victim);
  // Two copies of the same name run in different folders, and taskkill must end both whatever
  // their folder.
  const pid_t first = Spawn({(Dir() / victim).string()}, Dir());
  const pid_t second = Spawn({(Dir() / "elsewhere" / victim).string()}, Dir() / "elsewhere");
  ASSERT_TRUE(WaitUntil([&] {
    return StartedPrograms(Dir()).size() == 1 && StartedPrograms(Dir() / "elsewhere").size() == 1;
  }));
  // The interpreter runs under the name it ends.
  const std::string self = "self-" + std::to_string(::getpid()) + ".exe";
  fs::copy_file(CMD_INTERPRETER, Dir() / self);
  Touch("marker");
  // The name is given in upper case, so the match must ignore case.
  const std::string upperVictim = "VICTIM-" + std::to_string(::getpid()) + ".EXE";
  // The second taskkill names the interpreter's own file. It spares itself, reports the name not
  // found, and the batch goes on to delete marker.
  BatchRun run = Run("@echo off\r\ntaskkill /f /im " + upperVictim + "\r\ntaskkill /f /im " + self +
                         "\r\ndel /q marker",
                     (Dir() / self).string());
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // Both were gone by the time the interpreter went on.
  int status = 0;
  // WNOHANG reaps at once only because taskkill waited for the processes to end; /f ended them
  // with SIGKILL.
  EXPECT_EQ(::waitpid(first, &status, WNOHANG), first);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(::waitpid(second, &status, WNOHANG), second);
  EXPECT_NE(run.output.find("SUCCESS: The process"), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("ERROR: The process \"" + self + "\" not found."), std::string::npos)
      << run.errors;
  EXPECT_FALSE(Exists("marker"));
  EndProcess(first);
  EndProcess(second);
}

}  // namespace
}  // namespace cmdtest
