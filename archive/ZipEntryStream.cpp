/*
 * Tracks one entry opened in minizip and the bytes delivered from it, so that each Deliver call
 * continues where the last one stopped.
 */
#include "archive/ZipEntryStream.h"

#include "archive/ZipEntryInfo.h"

void ZipEntryStream::Start(unzFile archive, int32_t index, bool reached) {
  if (reached) {
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    size_ = info.uncompressed_size;
    unzOpenCurrentFile(archive);
  } else {
    size_ = 0;
  }
  delivered_ = 0;
  entry_ = index;
}

uint32_t ZipEntryStream::Deliver(unzFile archive, void* block, uint32_t length) {
  // A zero-length block reads nothing and ends the entry as at its data end, so the check below
  // then fails unless every byte was already delivered.
  const int got = length == 0 ? 0 : unzReadCurrentFile(archive, block, length);
  if (got > 0) {
    delivered_ += static_cast<uint64_t>(got);
    return kZipMorePieces;
  }
  const int closed = unzCloseCurrentFile(archive);
  entry_ = -1;
  if (got < 0 || closed == UNZ_CRCERROR || delivered_ != size_) return kZipMemoryFailed;
  return kZipOk;
}

void ZipEntryStream::Stop(unzFile archive) {
  if (entry_ != -1) unzCloseCurrentFile(archive);
  entry_ = -1;
}
