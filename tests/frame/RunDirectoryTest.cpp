// The run directory: the executable's directory, held exactly as a Text or not at all.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "platform/win32/CodePage.h"

namespace frame {
namespace {

// u8 literals are char8_t arrays in C++20, so they are reinterpreted as char to build a
// std::string holding the same UTF-8 bytes.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The folder is the executable's path up to its last '/', compared after converting the code-page
// Text back to UTF-8; afterwards the testing hook replaces what RunDirectory returns.
TEST(RunDirectoryTest, IsTheExecutablesDirectory) {
  char buffer[4096];
  // readlink writes no terminating NUL, so only the n bytes it reports are used for the string.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  std::string exe(buffer, static_cast<size_t>(n));
  text::Text directory = RunDirectory();
  // For an executable at "/a/b/tests", rfind finds the last '/' and the expected folder is "/a/b".
  EXPECT_EQ(AnsiToUtf8(directory), exe.substr(0, exe.rfind('/')));
  EXPECT_NE(directory.back(), '/');
  EXPECT_EQ(ExecutableRunDirectory().fault, RunDirectoryFault::None);

  SetRunDirectoryForTesting("/tmp/运行");
  EXPECT_EQ(RunDirectory(), "/tmp/运行");
}

// Each path gets a fault and a directory, and the directory is empty whenever the fault is not
// None; "/update.exe" is the one case whose folder keeps a slash.
TEST(RunDirectoryTest, AFolderIsTakenOnlyWhenItsTextNamesItAndNoOtherOne) {
  struct Case {
    std::string executable;
    RunDirectoryFault fault;
    text::Text directory;
  };
  const Case cases[] = {
      {"/home/user/Games/update.exe", RunDirectoryFault::None, "/home/user/Games"},
      {Utf8(u8"/home/user/岚牌阁 游戏/update.exe"), RunDirectoryFault::None,
       "/home/user/岚牌阁 游戏"},
      {"/home/user/a \"quoted\" name/update.exe", RunDirectoryFault::None,
       "/home/user/a \"quoted\" name"},
      // Only the folder counts; the executable's own name is never part of a path.
      {Utf8(u8"/home/user/Games/M\u00f6nch.exe"), RunDirectoryFault::None, "/home/user/Games"},
      {"/update.exe", RunDirectoryFault::None, "/"},
      {Utf8(u8"/home/user/M\u00f6nch/update.exe"), RunDirectoryFault::OutsideCodePage, ""},
      {Utf8(u8"/home/user/\ud55c\uae00/update.exe"), RunDirectoryFault::OutsideCodePage, ""},
      {Utf8(u8"/home/user/\u00a5/update.exe"), RunDirectoryFault::OutsideCodePage, ""},
      {Utf8(u8"/home/user/\u30fb/update.exe"), RunDirectoryFault::OutsideCodePage, ""},
      {"/home/user/\xE9t\xE9/update.exe", RunDirectoryFault::NotUtf8, ""},
      {"/home/user/\xE5\xB2/update.exe", RunDirectoryFault::NotUtf8, ""},
      {"/home/user/a\\b/update.exe", RunDirectoryFault::Backslash, ""},
      {"", RunDirectoryFault::NotFound, ""},
      {"update.exe", RunDirectoryFault::NotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    // CheckRunDirectory takes the executable path as given, so every case runs without touching
    // the file system.
    const RunDirectoryCheck check = CheckRunDirectory(c.executable);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.directory, c.directory);
  }
}

// Each fault has its own refusal text: characters the code page lacks show as "□" and are listed
// as U+ codes, bytes that are not UTF-8 show as "□" alone, and NotFound gives one sentence with no
// path.
TEST(RunDirectoryTest, TheRefusalNamesTheFolderAndWhy) {
  struct Case {
    std::string executable;
    std::string expected;  // UTF-8
  };
  const Case cases[] = {
      {Utf8(u8"/home/user/M\u00f6nch \ud55c/update.exe"),
       Utf8(u8"更新程序不能在这个文件夹中运行：\n/home/user/M□nch □\n"
            u8"文件夹的路径中有本程序不能使用的字符（以“□”标出：U+00F6、U+D55C）。\n"
            u8"请把更新程序放到名称只用中文、英文字母和数字的文件夹中再运行。")},
      {"/home/user/\xE9t\xE9/update.exe",
       Utf8(u8"更新程序不能在这个文件夹中运行：\n/home/user/□t□\n"
            u8"文件夹的路径中有不能识别的文字编码（以“□”标出）。\n"
            u8"请把更新程序放到名称只用中文、英文字母和数字的文件夹中再运行。")},
      {"/home/user/a\\b/update.exe",
       Utf8(u8"更新程序不能在这个文件夹中运行：\n/home/user/a\\b\n"
            u8"文件夹的名称中有“\\”，本程序会把它当作文件夹的分隔符。\n"
            u8"请去掉名称中的“\\”，或把更新程序放到其他文件夹中再运行。")},
      {"", Utf8(u8"更新程序找不到自己所在的文件夹，不能运行。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    // The refusal comes back as code-page Text, so it is turned into UTF-8 before it is compared.
    EXPECT_EQ(AnsiToUtf8(RunDirectoryRefusal(CheckRunDirectory(c.executable))), c.expected);
  }
}

}  // namespace
}  // namespace frame
