/*
 * Keeps the frame's system notify entry once code 1 hands it over, and sends outgoing
 * notifications through it, remembering each answer.
 */
#include "archive/ArchiveLibrary.h"

frame::NotifyEntry FrameNotifyEntry = nullptr;
std::intptr_t LastFrameNotifyResult = 0;

// Forwards all three values unchanged; the handler ignores the second.
std::intptr_t ArchiveLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t second) {
  return HandleArchiveLibraryNotify(code, first, second);
}

std::intptr_t HandleArchiveLibraryNotify(std::int32_t code, std::intptr_t first, std::intptr_t) {
  if (code != frame::kNotifyStart) return -1;
  FrameNotifyEntry = reinterpret_cast<frame::NotifyEntry>(first);
  return 0;
}

std::intptr_t NotifyFrame(std::int32_t code, std::intptr_t first, std::intptr_t second) {
  LastFrameNotifyResult = FrameNotifyEntry ? FrameNotifyEntry(code, first, second) : 0;
  return LastFrameNotifyResult;
}
