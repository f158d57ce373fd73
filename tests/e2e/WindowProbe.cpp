// The window probe of the end-to-end updater: the updater's own start, with the frame's test
// seams set first. Once the main window shows, the probe prints what the window shows as
// name=value lines (UTF-8) and closes the window, so the program ends as it does when the
// user closes it. Message boxes are printed and answered as UPDATE_E2E_ANSWER says (ok or
// cancel), since no one is at the screen.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/MainWindowIds.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Properties.h"
#include "platform/win32/CodePage.h"
#include "tests/e2e/ProbeSupport.h"

// The updater's main, renamed for this build.
int UpdaterMain(int argc, char** argv);

namespace {

using probe::PrintText;

void OnWindowShown(frame::WindowId window) {
  if (window != kMainWindow) return;
  PrintText("title", frame::TextProperty(window, kMainWindowSelf, frame::Property::WindowTitle));
  const int items = frame::testing::ItemCount(window, kCategoryBox);
  std::printf("items=%d\n", items);
  for (int i = 0; i < items; ++i) {
    PrintText("item", frame::testing::ItemText(window, kCategoryBox, i));
  }
  PrintText("box_text", frame::TextProperty(window, kCategoryBox, frame::Property::BoxText));
  std::printf("start_button_disabled=%lld\n",
              static_cast<long long>(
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
