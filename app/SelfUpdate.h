#pragma once

extern double CurrentVersion;
extern double OfferedVersion;

// Last step of start-up: offers the newer updater that the update list names.
void VersionCheck();
// Last completion step: swaps in "update(1).exe" through "up.bat" when it exists.
void SelfUpdateCheck();
