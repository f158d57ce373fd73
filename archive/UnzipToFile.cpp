/*
 * Puts ZipArchiveReader behind a handle that each call checks first. Each operation then hands the
 * work to the reader and turns any standard exception into a result code, so no exception reaches
 * the caller.
 */
#include "archive/UnzipToFile.h"

#include <new>

namespace {

uint32_t CheckHandle(const ZipArchiveHandle* handle) {
  if (handle == nullptr) return kZipBadArgument;
  if (handle->kind != 1 || handle->reader == nullptr) return kZipNotAnArchive;
  return kZipOk;
}

}  // namespace

std::unique_ptr<ZipArchiveHandle> OpenZipArchive(const void* source, uint32_t length,
                                                 int32_t kind) {
  try {
    auto reader = std::make_unique<ZipArchiveReader>();
    if (reader->Open(source, length, kind) != kZipOk) return nullptr;
    auto handle = std::make_unique<ZipArchiveHandle>();
    handle->kind = 1;
    handle->reader = std::move(reader);
    return handle;
  } catch (const std::exception&) {
    return nullptr;
  }
}

uint32_t GetZipEntryInfo(ZipArchiveHandle* handle, int32_t index, ZipEntryInfo* record) {
  uint32_t result = CheckHandle(handle);
  if (result != kZipOk) return result;
  if (record == nullptr) return kZipBadArgument;
  try {
    // Reading into a local copy leaves the caller's record untouched when the reader fails or
    // throws partway.
    ZipEntryInfo own{};
    result = handle->reader->GetEntryInfo(index, own);
    if (result == kZipOk) *record = own;
    return result;
  } catch (const std::exception&) {
    return kZipHeaderMismatch;
  }
}

uint32_t UnzipEntry(ZipArchiveHandle* handle, int32_t index, void* target, uint32_t length,
                    int32_t kind) {
  const uint32_t result = CheckHandle(handle);
  if (result != kZipOk) return result;
  try {
    return handle->reader->UnzipEntry(index, target, length, kind);
  } catch (const std::exception&) {
    // An exception is reported by target kind: kZipMemoryFailed for a memory block, kZipDataFailed
    // for a file handle or a path.
    return kind == kZipKindMemory ? kZipMemoryFailed : kZipDataFailed;
  }
}

uint32_t CloseZipArchive(std::unique_ptr<ZipArchiveHandle>& handle) {
  const uint32_t result = CheckHandle(handle.get());
  // The handle is reset even when the check fails, so the caller's pointer is null afterwards in
  // every case.
  if (result == kZipOk) handle->reader->Close();
  handle.reset();
  return result;
}
