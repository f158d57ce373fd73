#pragma once
#include <cstdint>

enum class PatchInstallation {
  NoArchive,  // no "update.zip" in the run directory
  Installed,  // every entry unpacked; the archive is deleted after the message
  Failed,     // the run ended before its end; the archive stays
};

// Completion step: unpacks "update.zip" from the run directory into it when it exists.
PatchInstallation PatchInstallationCheck();
// Extraction progress event of the archive control.
void OnArchiveProgress(std::int32_t percent);
// Tick of the clean-up timer: deletes "update.zip".
void OnCleanupTimer();
// Carries out the clean-up at once when the clean-up timer is still due to tick.
void CleanUpNowIfDue();
