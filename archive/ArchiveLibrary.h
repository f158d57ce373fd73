#pragma once
// The archive control's library as the frame sees it: its notify entry, and the way back to
// the frame through the system notify entry that the frame hands over at start.

#include <cstdint>

#include "platform/frame/LinkedLibrary.h"

// The frame's system notify entry; null until the notify entry receives code 1.
extern frame::NotifyEntry FrameNotifyEntry;
// The answer of the latest NotifyFrame call; 0 when no entry had been handed over.
extern std::intptr_t LastFrameNotifyResult;

// 0 for code 1, which hands over the frame's system notify entry as the first value; -1 for
// every other code (the frame sends 6 at exit), which changes nothing.
std::intptr_t ArchiveLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t second);
std::intptr_t HandleArchiveLibraryNotify(std::int32_t code, std::intptr_t first,
                                         std::intptr_t second);

// The frame's answer to the code, kept in LastFrameNotifyResult too; 0 without an entry.
std::intptr_t NotifyFrame(std::int32_t code, std::intptr_t first, std::intptr_t second);
