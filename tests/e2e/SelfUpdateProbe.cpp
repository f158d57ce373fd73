// The window probe of the end-to-end self-update: the updater's own start with the frame's
// test seams set. It answers the version question as UPDATE_E2E_ANSWER says and then leaves
// the window open while the message loop runs the download and its completion, whose batch
// file is to end this process by force. It prints each window title it sees ("title") and
// each message box ("message_box"); a process still running at the guard's limit prints
// "not_ended=1" and closes its window.
//
// The copy that the batch starts is another program (the plain probe) but inherits this
// environment, so the answer is changed to Cancel for it before anything starts: it shows
// its window once and ends instead of updating again.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/MainWindowIds.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Program.h"
#include "platform/frame/Properties.h"
#include "platform/win32/CodePage.h"
#include "tests/e2e/ProbeSupport.h"

int UpdaterMain(int argc, char** argv);

namespace {

constexpr double kGuardSeconds = 120;

using probe::Now;

void OnWindowShown(frame::WindowId window) {
  if (window != kMainWindow) return;
  text::Text lastTitle;
  const double end = Now() + kGuardSeconds;
  while (Now() < end) {
    frame::ProcessPendingMessages();
    const text::Text title =
        frame::TextProperty(window, kMainWindowSelf, frame::Property::WindowTitle);
    if (title != lastTitle) {
      probe::PrintText("title", title);
      lastTitle = title;
    }
    usleep(20000);
  }
  std::printf("not_ended=1\n");
  std::fflush(stdout);
  frame::testing::DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  probe::AnswerMessageBoxes();
  setenv("UPDATE_E2E_ANSWER", "cancel", 1);
  frame::testing::SetWindowShownHook(OnWindowShown);
  return UpdaterMain(argc, argv);
}
