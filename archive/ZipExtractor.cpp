#include "archive/ZipExtractor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/EntryNameCheck.h"
#include "archive/ExtractionPaths.h"
#include "archive/LittleEndian.h"
#include "archive/PendingEntries.h"
#include "archive/ReplacementFile.h"
#include "archive/TargetFolders.h"
#include "platform/win32/Directories.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/Files.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;

uint32_t ReadLe32(const uint8_t* p) { return static_cast<uint32_t>(ReadLe(p, 4)); }

bool Exists(LPCSTR path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void ZipExtractor::Reset() {
  stopFlag_ = 0;
  total_ = 0;
  currentIndex_ = 0;
  callback_ = nullptr;
}

void ZipExtractor::SetProgressCallback(ZipProgressCallback callback) {
  Reset();
  callback_ = callback;
}

int32_t ZipExtractor::SetStopFlag(int32_t value) {
  stopFlag_ = value;
  return value;
}

void ZipExtractor::ReportProgress() {
  if (callback_ == nullptr) return;
  callback_(static_cast<uint32_t>(currentIndex_), static_cast<uint32_t>(total_),
            currentPath_.Text(), this);
}

int32_t ZipExtractor::CountEntries(ZipArchiveHandle* handle) {
  if (handle == nullptr) return 0;
  try {
    // The layer's count, which covers every record of the central directory and every entry the
    // end record counts: an entry that cannot be read is one of them, and its failure is then
    // reported against this total instead of passing for the end of the archive.
    ZipEntryInfo info{};
    if (GetZipEntryInfo(handle, -1, &info) != kZipOk) return -1;
    return info.index;
  } catch (...) {
    return -1;
  }
}

int32_t ZipExtractor::IsZipFile(LPCSTR path) {
  OwnedFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return 0;
  }
  uint8_t head[32] = {};
  DWORD got = 0;
  if (!ReadFile(file.get(), head, sizeof head, &got, nullptr) || got < sizeof head) return 0;
  if (static_cast<int32_t>(ReadLe32(head + 24)) < 1) return 0;
  if (ReadLe32(head) != kLocalHeaderSignature) return 0;
  return 1;
}

ZipExtractor::Outcome ZipExtractor::Extract(LPCSTR archivePath, LPCSTR targetDirectory,
                                            std::unique_ptr<ZipArchiveHandle>& archive) {
  DbcsString base;
  base.Assign(targetDirectory);

  // An empty target would put every entry under the file system's root.
  if (archivePath == nullptr || targetDirectory == nullptr || *targetDirectory == '\0' ||
      !Exists(archivePath)) {
    return Outcome::Missing;
  }
  if (!Exists(targetDirectory) && CreateDirectoryPath(targetDirectory, 1) == 0) {
    return Outcome::Failed;
  }
  // Every entry's path begins with the directory and its closing backslash.
  EnsureTrailingBackslash(base);
  if (IsZipFile(archivePath) == 0) return Outcome::Failed;
  archive = OpenZipArchive(archivePath, 0, kZipKindPath);
  if (archive == nullptr) return Outcome::Failed;
  const int32_t count = CountEntries(archive.get());
  if (callback_ != nullptr) total_ = std::max(count, 0);
  if (count < 0) return Outcome::Failed;
  // Written entries wait in a batch until their files can reach the disk together; each is
  // done (in place, normal, reported) in order once the batch is put in place.
  TargetFolders folders;
  folders.Begin();
  PendingEntries pending;
  auto done = [&](int32_t index, const char* path, DWORD attributes) {
    // The entry is always a new file, made with the archive's attributes: without any of
    // these it is normal already.
    constexpr DWORD kMarked = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & kMarked) != 0) {
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    }
    currentIndex_ = index;
    currentPath_.Assign(path);
    ReportProgress();
    return stopFlag_ == 0;
  };
  // A failed batch reports its first entry not done; read once the batch has ended.
  auto settle = [&](PendingEntries::Result result, const int32_t& failedIndex) {
    if (result == PendingEntries::Result::Failed) currentIndex_ = failedIndex;
    return result;
  };
  auto placeAll = [&]() {
    int32_t failedIndex = 0;
    return settle(pending.PlaceAll(done, failedIndex), failedIndex);
  };
  auto outcomeOf = [](PendingEntries::Result result) {
    switch (result) {
      case PendingEntries::Result::Done:
        return Outcome::Completed;
      case PendingEntries::Result::Stopped:
        return Outcome::Stopped;
      case PendingEntries::Result::Failed:
        break;
    }
    return Outcome::Failed;
  };
  // A failure at entry i comes after the entries before it are done.
  auto failAt = [&](int32_t i) {
    const PendingEntries::Result result = placeAll();
    if (result == PendingEntries::Result::Stopped) return Outcome::Stopped;
    if (result == PendingEntries::Result::Done) currentIndex_ = i;
    return Outcome::Failed;
  };
  for (int32_t i = 0; i < count; ++i) {
    // A failure from here on is reported with its entry's index and the total, so that the
    // end report of a failed run never reads as complete.
    ZipEntryInfo info{};
    if (GetZipEntryInfo(archive.get(), i, &info) != kZipOk) return failAt(i);

    if (!IsContainedEntryName(info.name)) return failAt(i);
    DbcsString path;
    path.AssignFrom(base);
    SlashesToBackslashes(info.name);
    path.Append(info.name);

    std::unique_ptr<ReplacementFile> file;
    if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (!Exists(path.Text()) && CreateDirectoryPath(path.Text(), 1) == 0) return failAt(i);
    } else {
      // The entry goes to a new file beside its target, which takes the target's place, an
      // existing file's too, read-only or not, only once it is whole and on the disk.
      const int separator = FindLastSeparator(path.Text());
      folders.PrepareFolderOf(path.Text(), separator);
      file = std::make_unique<ReplacementFile>();
      if (!file->Create(path.Text(), separator, info.attributes) ||
          UnzipEntry(archive.get(), i, file->Handle(), 0, kZipKindHandle) != kZipOk) {
        file.reset();
        return failAt(i);
      }
    }
    pending.Add(i, path.Text(), std::move(file), info.attributes, info.uncompressedSize);
    if (pending.Full()) {
      int32_t failedIndex = 0;
      const PendingEntries::Result result =
          settle(pending.FlushWaiting(done, failedIndex), failedIndex);
      if (result != PendingEntries::Result::Done) return outcomeOf(result);
    }
  }
  return outcomeOf(placeAll());
}

int32_t ZipExtractor::ExtractAllEntries(LPCSTR archivePath, LPCSTR targetDirectory) {
  std::unique_ptr<ZipArchiveHandle> archive;
  currentIndex_ = 0;
  Outcome outcome = Outcome::Failed;
  try {
    outcome = Extract(archivePath, targetDirectory, archive);
    // What the run wrote is on the disk before the end report, on which the owner may delete
    // the archive: a power cut after it then leaves the installed files, not empty ones.
    if (archive != nullptr) FlushVolumeOfDirectory(targetDirectory);
  } catch (...) {
    outcome = Outcome::Failed;
  }
  if (outcome != Outcome::Stopped) {
    if (outcome == Outcome::Completed) currentIndex_ = total_;
    ReportProgress();
    Reset();
  }
  if (archive != nullptr) CloseZipArchive(archive);
  switch (outcome) {
    case Outcome::Completed:
    case Outcome::Stopped:
      return 1;
    case Outcome::Missing:
      return -1;
    case Outcome::Failed:
      break;
  }
  return 0;
}
