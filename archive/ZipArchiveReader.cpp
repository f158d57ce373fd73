#include "archive/ZipArchiveReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "archive/CreateDirectoriesUnderRoot.h"
#include "archive/ZipEntryConversions.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Directories.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/Files.h"

namespace {

constexpr size_t kTransferBlockSize = 16384;
constexpr size_t kNameSize = sizeof(ZipEntryInfo::name);

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A name that fills the whole field is cut to fit with its terminator, at a character's end.
void TerminateName(char (&name)[kNameSize], uint64_t storedLength) {
  if (storedLength < kNameSize) {
    name[storedLength] = '\0';
    return;
  }
  size_t end = 0;
  for (size_t at = 0; at < kNameSize - 1;) {
    const size_t width = IsDBCSLeadByte(static_cast<BYTE>(name[at])) ? 2 : 1;
    if (at + width > kNameSize - 1) break;
    at += width;
    end = at;
  }
  std::memset(name + end, 0, kNameSize - end);
}

bool IsRelativeDirectory(const char* part) {
  if (part[0] == '/' || part[0] == '\\') return false;
  if (part[0] != '\0' && part[1] == ':') return false;
  return std::strstr(part, "../") == nullptr && std::strstr(part, "..\\") == nullptr;
}

}  // namespace

ZipArchiveReader::~ZipArchiveReader() { Close(); }

uint32_t ZipArchiveReader::Open(const void* source, uint32_t length, int32_t kind) {
  if (archive_ != nullptr || openEntry_ != -1) return kZipReaderBusy;

  char directory[MAX_PATH] = {};
  const DWORD used = GetCurrentDirectoryA(sizeof directory, directory);
  std::memset(root_, 0, sizeof root_);
  // A current directory too long for the root leaves it empty: relative targets then land in
  // the current directory all the same.
  if (used != 0 && used + 1 < sizeof root_) {
    std::memcpy(root_, directory, used);
    root_[used] = '\\';
  }

  if (kind == kZipKindHandle && GetFileType(const_cast<void*>(source)) != FILE_TYPE_DISK) {
    return kZipSourceNotDisk;
  }
  uint32_t result = kZipOk;
  std::unique_ptr<ZipFileSource> opened = OpenZipFileSource(source, length, kind, result);
  if (opened == nullptr) return result;

  zlib_filefunc64_def functions = ZipFileSource::FunctionTable();
  unzFile archive = unzOpen2_64(opened.get(), &functions);
  if (archive == nullptr) return kZipFileNotOpened;
  source_ = std::move(opened);
  archive_.reset(archive);

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) global.number_entry = 0;
  entryCount_ = static_cast<int32_t>(
      std::min<ZPOS64_T>(global.number_entry, std::numeric_limits<int32_t>::max()));
  currentEntry_ = -1;
  cachedIndex_ = -1;
  openEntry_ = -1;
  return kZipOk;
}

uint32_t ZipArchiveReader::StepTo(int32_t index) {
  unzFile archive = archive_.get();
  if (currentEntry_ < 0 || index < currentEntry_) {
    currentEntry_ = -1;
    if (unzGoToFirstFile(archive) != UNZ_OK) return kZipHeaderMismatch;
    currentEntry_ = 0;
  }
  while (currentEntry_ < index) {
    if (unzGoToNextFile(archive) != UNZ_OK) {
      currentEntry_ = -1;
      return kZipHeaderMismatch;
    }
    ++currentEntry_;
  }
  return kZipOk;
}

uint32_t ZipArchiveReader::ReadRecord(int32_t index, ZipEntryInfo& record) {
  unzFile archive = archive_.get();
  uint32_t result = StepTo(index);
  if (result != kZipOk) return result;

  unz_file_info64 info{};
  char name[kNameSize] = {};
  if (unzGetCurrentFileInfo64(archive, &info, name, kNameSize, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return kZipHeaderMismatch;
  }
  TerminateName(name, info.size_filename);

  // Opening the entry raw makes minizip compare its local header with the central record and
  // find the local extra field, without starting to inflate.
  if (unzOpenCurrentFile2(archive, nullptr, nullptr, 1) != UNZ_OK) return kZipHeaderMismatch;
  const int extraLength = unzGetLocalExtrafield(archive, nullptr, 0);
  std::vector<uint8_t> extra(extraLength > 0 ? static_cast<size_t>(extraLength) : 0);
  if (extraLength < 0 ||
      (extraLength > 0 &&
       unzGetLocalExtrafield(archive, extra.data(), static_cast<unsigned>(extraLength)) !=
           extraLength)) {
    unzCloseCurrentFile(archive);
    return kZipExtraFieldUnreadable;
  }
  unzCloseCurrentFile(archive);

  record = ZipEntryInfo{};
  record.index = currentEntry_;
  std::memcpy(record.name, name, kNameSize);
  record.attributes = AttributesFromExternal(static_cast<uint32_t>(info.external_fa));
  record.compressedSize = static_cast<uint32_t>(info.compressed_size);
  record.uncompressedSize = static_cast<uint32_t>(info.uncompressed_size);
  const FILETIME dosTime = DosDateTimeToFileTimeUtc(static_cast<uint32_t>(info.dosDate));
  record.lastAccessTime = dosTime;
  record.creationTime = dosTime;
  record.lastWriteTime = dosTime;
  ApplyExtendedTimestamp(extra.data(), extra.size(), record);

  cachedRecord_ = record;
  cachedIndex_ = index;
  return kZipOk;
}

uint32_t ZipArchiveReader::RecordFor(int32_t index, ZipEntryInfo& record) {
  if (index == cachedIndex_ && index != -1) {
    record = cachedRecord_;
    return kZipOk;
  }
  return ReadRecord(index, record);
}

void ZipArchiveReader::CloseOpenEntry() {
  if (openEntry_ != -1) unzCloseCurrentFile(archive_.get());
  openEntry_ = -1;
}

uint32_t ZipArchiveReader::GetEntryInfo(int32_t index, ZipEntryInfo& record) {
  if (archive_ == nullptr || index < -1 || index >= entryCount_) return kZipBadArgument;
  CloseOpenEntry();
  if (index == -1) {
    record = ZipEntryInfo{};
    record.index = entryCount_;
    return kZipOk;
  }
  return RecordFor(index, record);
}

uint32_t ZipArchiveReader::UnzipEntry(int32_t index, void* target, uint32_t length, int32_t kind) {
  if (archive_ == nullptr) return kZipBadArgument;
  switch (kind) {
    case kZipKindHandle:
    case kZipKindPath:
      return UnzipToFile(index, target, kind);
    case kZipKindMemory:
      return UnzipToMemory(index, target, length);
    default:
      return kZipBadArgument;
  }
}

uint32_t ZipArchiveReader::UnzipToFile(int32_t index, void* target, int32_t kind) {
  CloseOpenEntry();
  if (index < 0 || index >= entryCount_) return kZipBadArgument;
  ZipEntryInfo record{};
  uint32_t result = StepTo(index);
  if (result == kZipOk) result = RecordFor(index, record);
  if (result != kZipOk) return result;

  const auto* path = static_cast<const char*>(target);
  if ((record.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (kind == kZipKindPath) CreateDirectoriesUnderRoot(root_, record.name);
    return kZipOk;
  }

  UniqueHandle created;
  HANDLE file = static_cast<HANDLE>(target);
  if (kind == kZipKindPath) {
    if (path == nullptr) return kZipFileNotOpened;
    const int separator = FindLastSeparator(path);
    if (separator > 0) {
      const std::string directory(path, static_cast<size_t>(separator));
      if (IsRelativeDirectory(directory.c_str())) {
        CreateDirectoriesUnderRoot(root_, directory.c_str());
      }
    }
    created.reset(
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, record.attributes, nullptr));
    if (created.get() == INVALID_HANDLE_VALUE) {
      created.release();
      return kZipFileNotOpened;
    }
    file = created.get();
  } else if (file == nullptr || file == INVALID_HANDLE_VALUE ||
             GetFileType(file) == FILE_TYPE_UNKNOWN) {
    return kZipFileNotOpened;
  }

  unzFile archive = archive_.get();
  bool failed = false;
  uint64_t written = 0;
  {
    auto block = std::make_unique_for_overwrite<uint8_t[]>(kTransferBlockSize);
    unzOpenCurrentFile(archive);
    for (;;) {
      const int got = unzReadCurrentFile(archive, block.get(), kTransferBlockSize);
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) break;
      DWORD put = 0;
      if (!WriteFile(file, block.get(), static_cast<DWORD>(got), &put, nullptr)) {
        failed = true;
        break;
      }
      written += static_cast<uint64_t>(got);
    }
  }
  // minizip checks the CRC only when the data reached their recorded size, so a stream that
  // ends early is caught by its length.
  const int closed = unzCloseCurrentFile(archive);
  const bool mismatch = !failed && (closed == UNZ_CRCERROR ||
                                    static_cast<uint32_t>(written) != record.uncompressedSize);
  failed = failed || mismatch;

  if (!failed && GetFileType(file) == FILE_TYPE_DISK) {
    SetFileTime(file, &record.creationTime, &record.lastAccessTime, &record.lastWriteTime);
  }
  if (kind == kZipKindPath) {
    created.reset();
    if (mismatch) {
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path);
    }
  }
  return failed ? kZipDataFailed : kZipOk;
}

uint32_t ZipArchiveReader::UnzipToMemory(int32_t index, void* target, uint32_t length) {
  if (index < 0) return kZipBadArgument;
  if (target == nullptr && length != 0) return kZipBadArgument;
  unzFile archive = archive_.get();
  if (index != openEntry_) {
    CloseOpenEntry();
    if (index >= entryCount_) return kZipBadArgument;
    if (StepTo(index) == kZipOk) {
      unz_file_info64 info{};
      unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
      openEntrySize_ = info.uncompressed_size;
      unzOpenCurrentFile(archive);
    } else {
      openEntrySize_ = 0;
    }
    openEntryDelivered_ = 0;
    openEntry_ = index;
  }
  const int got = length == 0 ? 0 : unzReadCurrentFile(archive, target, length);
  if (got > 0) {
    openEntryDelivered_ += static_cast<uint64_t>(got);
    return kZipMorePieces;
  }
  const int closed = unzCloseCurrentFile(archive);
  openEntry_ = -1;
  if (got < 0 || closed == UNZ_CRCERROR || openEntryDelivered_ != openEntrySize_) {
    return kZipMemoryFailed;
  }
  return kZipOk;
}

uint32_t ZipArchiveReader::Close() {
  if (archive_ != nullptr) CloseOpenEntry();
  openEntry_ = -1;
  archive_.reset();
  source_.reset();
  cachedIndex_ = -1;
  currentEntry_ = -1;
  entryCount_ = 0;
  return kZipOk;
}
