#pragma once
// Unpacks every entry of a ZIP archive into a target directory, in the archive's order, and
// reports its progress to a callback after each entry and once at the end of a run.
//
// n is the number of entries the archive records. Only a run that has written all n is
// complete: an entry that cannot be read, opened or written fails the run at its index.
// With n entries counted, a complete run reports (0, n), (1, n) ... (n - 1, n) and then (n, n).
// A run that fails at entry i ends with the report (i, n), so its end report never reads as
// complete; a run that fails before counting ends with (0, 0). A run stopped by the callback
// has no end report.

#include <cstdint>
#include <memory>

#include "archive/DbcsString.h"
#include "archive/UnzipToFile.h"
#include "platform/win32/Types.h"

class ArchiveControlWindow;
class ZipExtractor;

// Receives a report: the current index, the total, the current path (null when empty) and the
// reporting extractor, whose stop flag it may set. Runs nested inside the extraction.
using ZipProgressCallback = void (*)(uint32_t index, uint32_t total, LPCSTR path,
                                     ZipExtractor* extractor);

class ZipExtractor {
 public:
  ZipExtractor() = default;
  ZipExtractor(const ZipExtractor&) = delete;
  ZipExtractor& operator=(const ZipExtractor&) = delete;

  // Stop flag, total and current index 0, no callback; the control object and the current
  // path stay.
  void Reset();
  // Resets, then installs the callback.
  void SetProgressCallback(ZipProgressCallback callback);
  int32_t SetStopFlag(int32_t value);
  void ReportProgress();

  // The number of entries the archive records; 0 for no handle; -1 when it cannot be had or
  // an exception arose.
  int32_t CountEntries(ZipArchiveHandle* handle);
  // 1 when the file begins with a local header signature and the signed 32-bit value at
  // offset 24 is at least 1.
  int32_t IsZipFile(LPCSTR path);
  // 1 when the run ended (or was stopped); 0 when it failed; -1 when a path is missing or
  // empty or the archive does not exist. An entry that would land outside the target
  // directory fails the run and is not written.
  int32_t ExtractAllEntries(LPCSTR archivePath, LPCSTR targetDirectory);

  // The owner of the progress events; set directly by the owner after construction.
  ArchiveControlWindow* control = nullptr;

  int32_t StopFlag() const { return stopFlag_; }
  int32_t Total() const { return total_; }

 private:
  enum class Outcome { Completed, Stopped, Failed, Missing };
  Outcome Extract(LPCSTR archivePath, LPCSTR targetDirectory,
                  std::unique_ptr<ZipArchiveHandle>& archive);

  int32_t stopFlag_ = 0;
  ZipProgressCallback callback_ = nullptr;
  DbcsString currentPath_;
  int32_t total_ = 0;
  int32_t currentIndex_ = 0;
};
