/*
 * Death tests of FatalError, each run in a child process. Each checks that the child ends with
 * status 255, which is the low eight bits of -1. They also check what reaches stderr, that a
 * presenter set beforehand gets the full text, and that atexit routines never run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/frame/FatalError.h"
#include "platform/text/Text.h"

namespace frame {
namespace {

const char* Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(FatalErrorDeathTest, WritesTheMessageAndEndsWithMinusOne) {
  EXPECT_EXIT(FatalError("调用DLL命令后发现堆栈错误"), ::testing::ExitedWithCode(255),
              Utf8(u8"运行时出错!\n调用DLL命令后发现堆栈错误"));
}

// Writes only a verdict, so the expected stderr shows whether the presenter was handed exactly the
// heading joined to the message.
void CheckingPresenter(std::string_view fullText) {
  const char* verdict = fullText == "运行时出错!\n内存不足" ? "presented\n" : "wrong text\n";
  ssize_t written = write(STDERR_FILENO, verdict, std::char_traits<char>::length(verdict));
  (void)written;
}

TEST(FatalErrorDeathTest, HandsTheTextToThePresenter) {
  EXPECT_EXIT(
      {
        SetFatalErrorPresenter(&CheckingPresenter);
        FatalError("内存不足");
      },
      ::testing::ExitedWithCode(255), "^presented\n$");
}

// The pattern must end right after the x and allows no 'e' before it, so the atexit routine's text
// anywhere in stderr fails the match.
TEST(FatalErrorDeathTest, SkipsTheExitRoutines) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit routine ran", stderr); });
        FatalError("x");
      },
      ::testing::ExitedWithCode(255), "^[^e]*x\n$");
}

}  // namespace
}  // namespace frame
