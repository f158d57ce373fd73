#include "app/ProgramStart.h"

#include "app/DownloadGlobals.h"
#include "app/MainWindow.h"
#include "app/MainWindowIds.h"
#include "app/UpdateList.h"
#include "archive/ArchiveControlType.h"
#include "archive/ArchiveLibrary.h"
#include "platform/frame/InternetLibrary.h"
#include "platform/frame/Program.h"
#include "platform/kit/KitLibrary.h"

namespace {

// The program's libraries after the frame's own, in the places that their control types'
// codes name: the kit (2), the internet library (3) and the archive control's library (4).
std::vector<frame::LinkedLibrary> ProgramLibraries() {
  frame::LinkedLibrary kit;
  kit.name = "exui";
  kit.notify = &kit::KitLibraryNotify;
  frame::LinkedLibrary internet;
  internet.name = "internet";
  internet.notify = &frame::InternetLibraryNotify;
  frame::LinkedLibrary archive;
  archive.name = "ZIP";
  archive.notify = &ArchiveLibraryNotify;
  archive.controlTypes = {{kArchiveControlTypeCode, ArchiveControlType().interface}};
  return {kit, internet, archive};
}

}  // namespace

int ProgramStart() {
  std::vector<frame::WindowDescription> windows;
  windows.push_back(MainWindowDescription());
  frame::InitialiseRuntime(ProgramLibraries(), std::move(windows));
  CreateGlobalObjects();
  frame::RegisterExitRoutine(&ReleaseGlobals);
  frame::LoadWindow(kMainWindow);
  frame::RunMessageLoop();
  return 0;
}

void ReleaseGlobals() {
  UpdateListText = text::Text();
  TaskParams.reset();
  TaskInfo.reset();
}
