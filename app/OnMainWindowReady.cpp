/*
 * Runs when the main window is created: writes the engine package, fetches the update list, fills
 * the category box with the six labels, then runs the version check.
 */
#include "app/EnginePackage.h"
#include "app/MainWindow.h"
#include "app/MainWindowHandlers.h"
#include "app/MainWindowIds.h"
#include "app/SelfUpdate.h"
#include "app/UpdateList.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"

void OnMainWindowReady() {
  DeployEnginePackage(frame::RunDirectory(), EnginePackage());
  FetchUpdateList();
  frame::SetProperty(kMainWindow, kCategoryBox, frame::Property::InputMode, 1);
  for (const char* label : kCategoryLabels) frame::AddItem(kMainWindow, kCategoryBox, label);
  VersionCheck();
}
