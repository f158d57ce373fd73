// The window probe of the end-to-end failure paths: the updater's own start with the frame's
// test seams set, acting as a user who watches the window until it settles.
//
// It answers the version question as UPDATE_E2E_ANSWER says and every other message box with
// OK, printing each ("message_box"). When UPDATE_E2E_CATEGORY (UTF-8) is set it chooses that
// category and presses the start button; UPDATE_E2E_SECOND_PRESS_MS presses it once more that
// many milliseconds later, as a double click does. It then lets the message loop run and
// prints every window title it sees ("title"). The window has settled when it shows a failure
// or the completion with its clean-up done. When UPDATE_E2E_RETRY_FLAG names a file, the first
// failure creates that file and presses start again, as a user retrying does. At the end it
// prints the status line ("status"), the percent label ("percent") and whether the start button
// is disabled ("start_button_disabled"), then closes the window, which ends the program.

#include <unistd.h>

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "app/MainWindowIds.h"
#include "platform/frame/Files.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Program.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"
#include "platform/win32/CodePage.h"
#include "tests/e2e/ProbeSupport.h"

int UpdaterMain(int argc, char** argv);

namespace {

constexpr double kGuardSeconds = 90;
// How long the clean-up after a completed patch may take.
constexpr double kCleanupSeconds = 5;

using probe::Now;
using probe::PrintText;

text::Text Caption(frame::ControlId control, frame::Property property) {
  return frame::TextProperty(kMainWindow, control, property);
}

bool Failed(const text::Text& title) { return title == "下载失败" || title == "安装失败"; }

void OnWindowShown(frame::WindowId window) {
  if (window != kMainWindow) return;
  if (const char* category = std::getenv("UPDATE_E2E_CATEGORY")) {
    frame::testing::MovePointerOnto(window, kCategoryBox);
    frame::SetProperty(window, kCategoryBox, frame::Property::BoxText, Utf8ToAnsi(category));
    if (const char* later = std::getenv("UPDATE_E2E_SECOND_PRESS_MS")) {
      QTimer::singleShot(std::atoi(later),
                         [] { frame::testing::PressLeftButton(kMainWindow, kStartButton); });
    }
    frame::testing::PressLeftButton(window, kStartButton);
  }
  const char* retryFlag = std::getenv("UPDATE_E2E_RETRY_FLAG");
  bool retried = false;

  text::Text lastTitle;
  // A failure the window has shown since the last press; the title keeps the earlier failure
  // until the first tick of a retried download.
  bool newFailure = false;
  double completedAt = 0;
  const double end = Now() + kGuardSeconds;
  bool settled = false;
  while (!settled && Now() < end) {
    frame::ProcessPendingMessages();
    const text::Text title = Caption(kMainWindowSelf, frame::Property::WindowTitle);
    if (title != lastTitle) {
      PrintText("title", title);
      lastTitle = title;
      completedAt = title == "下载完成" ? Now() : 0;
      newFailure = Failed(title);
    }
    if (newFailure && retryFlag != nullptr && !retried) {
      retried = true;
      newFailure = false;
      std::ofstream(retryFlag) << "retry\n";
      PrintText("status", Caption(kStatusLabel, frame::Property::Caption));
      std::printf("retry=1\n");
      std::fflush(stdout);
      frame::testing::PressLeftButton(window, kStartButton);
      continue;
    }
    if (newFailure) settled = true;
    if (completedAt > 0 && (!frame::FileExists(frame::RunDirectory() + "\\update.zip") ||
                            Now() - completedAt > kCleanupSeconds)) {
      settled = true;
    }
    usleep(20000);
  }
  std::printf("settled=%d\n", settled ? 1 : 0);
  PrintText("status", Caption(kStatusLabel, frame::Property::Caption));
  PrintText("percent", Caption(kPercentLabel, frame::Property::Caption));
  std::printf("start_button_disabled=%d\n",
              static_cast<int>(
                  frame::NumberProperty(window, kStartButton, frame::Property::ButtonDisabled)));
  std::fflush(stdout);
  frame::testing::DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  frame::testing::SetWindowShownHook(OnWindowShown);
  probe::AnswerMessageBoxes();
  return UpdaterMain(argc, argv);
}
