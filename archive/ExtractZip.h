#pragma once
// The archive control library's extract command: unpacks every entry of a ZIP file into a
// directory and raises the control's extraction progress event (event 1, one integer: the
// percentage) after each entry and once at the end of the run.

#include <cstdint>

#include "archive/DbcsString.h"
#include "platform/frame/LinkedLibrary.h"

class ArchiveControlWindow;
class ZipExtractor;

constexpr std::int32_t kExtractionProgressEvent = 1;

// The path of the entry that the latest progress report named.
extern DbcsString LastExtractedPath;

// Arguments: the control (a control reference), the archive path (text), the target
// directory (text); the argument count is not read. The result's value holds 1 when the run
// ended or the handler stopped it, 0 when it failed, -1 when a text is missing or the archive
// does not exist. A control that is not loaded is the frame's fatal error, before any file
// is touched.
void ExtractZip(frame::CommandArgument* result, std::int32_t count,
                frame::CommandArgument* arguments);

// The live control the reference names; fatal in the frame when it is not loaded.
ArchiveControlWindow* GetArchiveControl(const frame::CommandArgument& reference);

// The extractor's progress callback: raises event 1 with index / total x 100, truncated; a
// handler answering false asks the extractor to stop.
void SendExtractionProgress(std::uint32_t index, std::uint32_t total, LPCSTR path,
                            ZipExtractor* extractor);
