#pragma once
// One archive opened through minizip: walks its entries, describes them by index and extracts
// them into a file named by a path (through a ReplacementFile, in the archive's TargetFolders),
// a file handle or memory blocks (through a ZipEntryStream). Every answer is a ZipResult code.

#include <cstdint>
#include <memory>

#include "archive/TargetFolders.h"
#include "archive/ZipEntryInfo.h"
#include "archive/ZipEntryStream.h"
#include "archive/ZipFileSource.h"
#include "platform/base/HandleOwners.h"

extern "C" {
#include <unzip.h>
}

class ZipArchiveReader {
 public:
  ZipArchiveReader() = default;
  ~ZipArchiveReader();
  ZipArchiveReader(const ZipArchiveReader&) = delete;
  ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

  // Opens the archive from a source of the given kind; the process's current directory at
  // this moment becomes the root under which relative targets are placed.
  uint32_t Open(const void* source, uint32_t length, int32_t kind);
  // Index -1 asks for the number of entries (in the record's index field): the larger of the
  // end record's count and the records of the central directory. Where the two disagree, the
  // entries past the smaller answer 0xA00.
  uint32_t GetEntryInfo(int32_t index, ZipEntryInfo& record);
  // Kinds 1 and 2 write the whole entry with its times; kind 3 delivers the next piece into
  // the block (0x600) until the data end (0). A failed data check answers 0x400, or 0x5000000
  // for kind 3. Kind 2 writes a new file beside the target and puts it in the target's place
  // only when the data are whole and match their checksum; otherwise the new file is removed
  // and an old file of the target's name stays as it was. Where the file system allows, the
  // new file has no name until then, so that a run that is killed leaves nothing behind. A name
  // flagged as UTF-8 is given in code page 936, or answered 0x900; a name ending in a separator is
  // a directory.
  uint32_t UnzipEntry(int32_t index, void* target, uint32_t length, int32_t kind);
  uint32_t Close();

 private:
  uint32_t StepTo(int32_t index);
  uint32_t ReadRecord(int32_t index, ZipEntryInfo& record);
  uint32_t RecordFor(int32_t index, ZipEntryInfo& record);
  void CloseReadyEntry();
  uint32_t ExtractToFile(int32_t index, void* target, int32_t kind);
  // Writes the entry's data to the file; true when they are whole and match their checksum.
  bool WriteEntryData(int32_t index, HANDLE file, const ZipEntryInfo& record);
  uint32_t ExtractToMemory(int32_t index, void* target, uint32_t length);

  // Declared before the archive, so minizip lets go of the source before it is released.
  std::unique_ptr<ZipFileSource> source_;
  OwnedHandle<void, unzClose> archive_;
  // The entry that memory-block extraction keeps open between calls.
  ZipEntryStream stream_;
  // The entry whose record was read last, left open and unread for its extraction, or -1.
  int32_t readyEntry_ = -1;
  ZipEntryInfo cachedRecord_{};
  int32_t cachedIndex_ = -1;
  // The root, and the folders made and cleared for this archive's entries.
  TargetFolders folders_;
  int32_t entryCount_ = 0;
  // The entries that both the end record's count and the central directory hold, from the
  // first on; those after them answer 0xA00.
  int32_t readableEntries_ = 0;
  // minizip's current entry; -1 when it is not known to be a readable entry.
  int32_t currentEntry_ = -1;
  std::unique_ptr<uint8_t[]> transferBlock_;
};
