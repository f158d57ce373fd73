#include "app/ProgramStart.h"

#include "app/DownloadGlobals.h"
#include "app/MainWindow.h"
#include "app/MainWindowIds.h"
#include "app/UpdateList.h"
#include "archive/ArchiveControlType.h"
#include "archive/ArchiveLibrary.h"
#include "platform/frame/Program.h"
#include "platform/kit/KitLibrary.h"

namespace {

// The program's libraries after the frame's own: the kit, then the internet library and the
// archive control's library once they are linked.
std::vector<frame::LinkedLibrary> ProgramLibraries() {
  frame::LinkedLibrary kit;
  kit.name = "exui";
  kit.notify = &kit::KitLibraryNotify;
  frame::LinkedLibrary archive;
  archive.name = "ZIP";
  archive.notify = &ArchiveLibraryNotify;
  archive.controlTypes = {{kArchiveControlTypeCode, ArchiveControlType().interface}};
  return {kit, archive};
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
  UpdateListText = frame::Text();
  TaskParams.reset();
  TaskInfo.reset();
}
