#include "app/PatchInstallation.h"

// Placeholder until the archive control lands; replaced by the patch installation.
void PatchInstallationCheck() {}
void OnArchiveProgress(std::int32_t) {}
void OnCleanupTimer() {}
