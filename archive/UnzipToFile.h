#pragma once
// The unzip-to-file layer: an archive handle and the four operations on it. Sources and
// targets are named by a kind (ZipKind): a file handle, a path (a code page 936 text) or a
// memory block. Every answer is a ZipResult code; nothing is shown or logged.

#include <cstdint>
#include <memory>

#include "archive/ZipArchiveReader.h"
#include "archive/ZipEntryInfo.h"

struct ZipArchiveHandle {
  // 1 for an archive opened for reading, the only kind that OpenZipArchive makes.
  int32_t kind = 0;
  std::unique_ptr<ZipArchiveReader> reader;
};

// A handle over the archive read from `source` (length is read for kind 3 only), or null when
// it cannot be opened as an archive.
std::unique_ptr<ZipArchiveHandle> OpenZipArchive(const void* source, uint32_t length, int32_t kind);
// Fills `record` for the entry at `index` (from 0), or with the number of entries for -1;
// the record is written only when the answer is 0. 0x10000 past the last entry.
uint32_t GetZipEntryInfo(ZipArchiveHandle* handle, int32_t index, ZipEntryInfo* record);
// Extracts the entry at `index` into `target` (length is read for kind 3 only). Given a path
// it replaces the file; a relative path is placed under the current directory of the time of
// opening, whose missing directories are made.
uint32_t UnzipEntry(ZipArchiveHandle* handle, int32_t index, void* target, uint32_t length,
                    int32_t kind);
// Closes the archive and frees the handle; `handle` is null afterwards.
uint32_t CloseZipArchive(std::unique_ptr<ZipArchiveHandle>& handle);
