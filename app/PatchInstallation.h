#pragma once
#include <cstdint>

// Completion step: unpacks "update.zip" from the run directory into it when it exists.
void PatchInstallationCheck();
// Extraction progress event of the archive control.
void OnArchiveProgress(std::int32_t percent);
// Tick of the clean-up timer: deletes "update.zip".
void OnCleanupTimer();
