/*
 * Runs the extract command. It resolves the control reference through the frame, extracts every
 * entry of the archive into the target directory, and writes the answer into the result as an
 * unsigned 32-bit value. Each progress callback stores the current path, raises the control's
 * progress event with a whole percentage, and sets the extractor's stop flag when the handler
 * answers 0.
 */
#include "archive/ExtractZip.h"

#include "archive/ArchiveControlWindow.h"
#include "archive/ArchiveLibrary.h"
#include "archive/ZipExtractor.h"
#include "platform/frame/LibraryCommandCall.h"

DbcsString LastExtractedPath;

namespace {

// Example: index 1 of 3 gives 33, because the product is truncated, not rounded.
std::int32_t Percentage(std::uint32_t index, std::uint32_t total) {
  if (total == 0) return 0;
  // The division comes first, as the event has always been computed.
  return static_cast<std::int32_t>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

}  // namespace

ArchiveControlWindow* GetArchiveControl(const frame::CommandArgument& reference) {
  // The 64-bit reference is split into its low and high 32-bit halves for the frame.
  const auto value = static_cast<std::uint64_t>(reference.value);
  return reinterpret_cast<ArchiveControlWindow*>(
      NotifyFrame(frame::kNotifyControlObject, static_cast<std::intptr_t>(value & 0xFFFFFFFF),
                  static_cast<std::intptr_t>(value >> 32)));
}

void ExtractZip(frame::CommandArgument* result, std::int32_t, frame::CommandArgument* arguments) {
  // Stays -1 when either text argument is missing; any exception turns it into 0.
  std::int32_t answer = -1;
  try {
    ZipExtractor extractor;
    extractor.control = GetArchiveControl(arguments[0]);
    const char* archivePath = frame::ArgumentText(arguments[1]);
    const char* targetDirectory = frame::ArgumentText(arguments[2]);
    if (archivePath && targetDirectory) {
      extractor.SetProgressCallback(&SendExtractionProgress);
      answer = extractor.ExtractAllEntries(archivePath, targetDirectory);
    }
  } catch (...) {
    answer = 0;
  }
  if (result) {
    // -1 is stored as 0xFFFFFFFF, zero-extended into the 64-bit value.
    result->value = static_cast<std::int64_t>(static_cast<std::uint32_t>(answer));
  }
}

void SendExtractionProgress(std::uint32_t index, std::uint32_t total, LPCSTR path,
                            ZipExtractor* extractor) {
  if (!extractor || !extractor->control) return;
  ArchiveControlWindow* control = extractor->control;
  const std::int32_t percent = Percentage(index, total);
  // The path is kept even when no event can be raised.
  LastExtractedPath.Assign(path);
  // An earlier handler may have destroyed the control, so both the registry and the window are
  // checked before any member is read.
  if (!ArchiveControlWindow::IsLive(control) || !IsWindow(control->GetSafeHwnd())) return;

  frame::EventRecord record;
  record.window = control->windowId;
  record.control = control->controlId;
  record.eventIndex = kExtractionProgressEvent;
  record.argumentCount = 1;
  record.arguments[0] = percent;
  const std::intptr_t handled =
      NotifyFrame(frame::kNotifyRaiseEvent, reinterpret_cast<std::intptr_t>(&record), 0);
  // The stop flag is set only when the frame handled the event, the handler gave a result of 0,
  // and the control survived the handler.
  if (handled != 0 && record.hasResult == 1 && record.result == 0 &&
      ArchiveControlWindow::IsLive(control) && IsWindow(control->GetSafeHwnd())) {
    extractor->SetStopFlag(1);
  }
}
