// The window probe of the end-to-end patch download: the updater's own start with the frame's
// test seams set. Once the main window shows, it chooses the category that
// UPDATE_E2E_CATEGORY names (UTF-8), presses the start button and lets the message loop run
// the download, the installation and the clean-up as they come. It prints every window title
// it sees ("title"), each message box ("message_box", answered OK), the percent label at the
// end ("percent") and whether the download completed ("completed"), then closes the window.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// Guards against a download that never ends, and how long the clean-up may take after it.
constexpr double kDownloadGuardSeconds = 90;
constexpr double kCleanupGuardSeconds = 5;

using probe::Now;
using probe::PrintText;

text::Text Title() {
  return frame::TextProperty(kMainWindow, kMainWindowSelf, frame::Property::WindowTitle);
}

// Runs the message loop's work until `done` holds or `seconds` have passed; prints each new
// title on the way.
bool RunUntil(const auto& done, double seconds, text::Text& lastTitle) {
  const double end = Now() + seconds;
  while (Now() < end) {
    frame::ProcessPendingMessages();
    const text::Text title = Title();
    if (title != lastTitle) {
      PrintText("title", title);
      lastTitle = title;
    }
    if (done()) return true;
    usleep(20000);
  }
  return false;
}

void OnWindowShown(frame::WindowId window) {
  if (window != kMainWindow) return;
  const char* category = std::getenv("UPDATE_E2E_CATEGORY");
  frame::testing::MovePointerOnto(window, kCategoryBox);
  frame::SetProperty(window, kCategoryBox, frame::Property::BoxText,
                     Utf8ToAnsi(category != nullptr ? category : ""));
  frame::testing::PressLeftButton(window, kStartButton);

  text::Text lastTitle;
  const bool completed =
      RunUntil([] { return Title() == "下载完成"; }, kDownloadGuardSeconds, lastTitle);
  std::printf("completed=%d\n", completed ? 1 : 0);
  if (completed) {
    const text::Text archive = frame::RunDirectory() + "\\update.zip";
    RunUntil([&] { return !frame::FileExists(archive); }, kCleanupGuardSeconds, lastTitle);
  }
  PrintText("percent", frame::TextProperty(window, kPercentLabel, frame::Property::Caption));
  frame::testing::DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  frame::testing::SetWindowShownHook(OnWindowShown);
  probe::AnswerMessageBoxes();
  return UpdaterMain(argc, argv);
}
