/*
 * Shows the completed display, overrides it with the failed one when extraction fails, then runs
 * the self-update check.
 */
#include "app/DownloadCompletion.h"

#include "app/DownloadDisplay.h"
#include "app/PatchInstallation.h"
#include "app/SelfUpdate.h"

void CompleteDownload() {
  ShowCompleted();
  if (PatchInstallationCheck() == PatchInstallation::Failed) {
    ShowFailed("安装失败", "补丁包已保留");
  }
  SelfUpdateCheck();
}
