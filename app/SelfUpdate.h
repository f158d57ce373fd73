#pragma once
#include "platform/text/Text.h"

extern double CurrentVersion;
extern double OfferedVersion;

// Last step of start-up: offers the newer updater that the update list names.
void VersionCheck();
// Last completion step: swaps in "update(1).exe" through "up.bat" when it exists.
void SelfUpdateCheck();

// The batch file that ends the running updater, puts "update(1).exe" in its place and starts
// it: six CRLF-separated lines, 146 bytes, no line end after the last.
text::Bytes UpBatchBytes();
