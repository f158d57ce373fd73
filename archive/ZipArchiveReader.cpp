#include "archive/ZipArchiveReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "archive/CreateDirectoriesUnderRoot.h"
#include "archive/ReplacementFile.h"
#include "archive/ZipCentralDirectory.h"
#include "archive/ZipEntryConversions.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileAttributes.h"
#include "platform/win32/Files.h"

namespace {

// Decompressed data go to the file in pieces of this size: fewer, larger writes cost the
// system less, and the block is made once per archive.
constexpr size_t kTransferBlockSize = 65536;
constexpr uint64_t kWriteBackStep = 8 * 1024 * 1024;
constexpr size_t kNameSize = sizeof(ZipEntryInfo::name);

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

// General-purpose bit 11: the name and comment are UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;

bool EndsWithSeparator(const char* name) {
  const int separator = FindLastSeparator(name);
  return separator >= 0 && name[separator + 1] == '\0';
}

// A name flagged as UTF-8 becomes the program's text exactly or not at all: a character that
// code page 936 lacks would otherwise turn into another name. Read again whole, since the
// UTF-8 form of a name that fits may be longer than the field. `length` is the text's own
// length, for TerminateName to cut as it cuts a stored name of that length.
uint32_t ConvertUtf8Name(unzFile archive, const unz_file_info64& info, char (&name)[kNameSize],
                         uint64_t& length) {
  std::string stored(static_cast<size_t>(info.size_filename), '\0');
  if (!stored.empty() &&
      unzGetCurrentFileInfo64(archive, nullptr, stored.data(), static_cast<uLong>(stored.size()),
                              nullptr, 0, nullptr, 0) != UNZ_OK) {
    return kZipHeaderMismatch;
  }
  std::optional<std::string> text = Utf8ToAnsiExact(stored);
  if (!text || text->find('\0') != std::string::npos) return kZipNameNotConvertible;
  std::memset(name, 0, kNameSize);
  std::memcpy(name, text->data(), std::min(text->size(), kNameSize));
  length = text->size();
  return kZipOk;
}

}  // namespace

ZipArchiveReader::~ZipArchiveReader() { Close(); }

uint32_t ZipArchiveReader::Open(const void* source, uint32_t length, int32_t kind) {
  if (archive_ != nullptr || stream_.Entry() != -1) return kZipReaderBusy;
  folders_.Begin();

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
  // minizip steps as far as the end record's count, which a writer may have got wrong (a
  // 16-bit count wrapped past 65,535 entries) or set to hide entries. The directory itself is
  // walked to find the records it holds. Where the two disagree, the entries that both have
  // can be read; the larger number stands as the count, so that a run over the archive fails
  // at the first entry they disagree on instead of ending as complete.
  const std::optional<CentralDirectoryWalk> walk = WalkCentralDirectory(*source_);
  const uint64_t recorded = global.number_entry;
  uint64_t readable = 0;
  uint64_t count = recorded;
  if (walk && walk->recordedCount == recorded &&
      (walk->records == 0 || unzGetOffset64(archive) == walk->start)) {
    readable = std::min(recorded, walk->records);
    // A record that cannot be read counts as one more entry, which cannot be written.
    count = std::max(recorded, walk->records + (walk->whole ? 0 : 1));
  }
  if (readable != count) count = std::max<uint64_t>(count, 1);
  constexpr uint64_t kMost = std::numeric_limits<int32_t>::max();
  entryCount_ = static_cast<int32_t>(std::min(count, kMost));
  readableEntries_ = static_cast<int32_t>(std::min(readable, kMost));
  currentEntry_ = -1;
  cachedIndex_ = -1;
  return kZipOk;
}

uint32_t ZipArchiveReader::StepTo(int32_t index) {
  if (index >= readableEntries_) return kZipDirectoryMismatch;
  unzFile archive = archive_.get();
  if (index != currentEntry_) CloseReadyEntry();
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
  CloseReadyEntry();
  uint32_t result = StepTo(index);
  if (result != kZipOk) return result;

  unz_file_info64 info{};
  char name[kNameSize] = {};
  if (unzGetCurrentFileInfo64(archive, &info, name, kNameSize, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return kZipHeaderMismatch;
  }
  // Only stored and deflated data can be read. minizip refuses most other methods when it
  // opens the entry, but hands bzip2 data out as they are stored.
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    return kZipHeaderMismatch;
  }
  uint64_t nameLength = info.size_filename;
  if ((info.flag & kUtf8NameFlag) != 0) {
    result = ConvertUtf8Name(archive, info, name, nameLength);
    if (result != kZipOk) return result;
  }
  TerminateName(name, nameLength);

  // Opening the entry makes minizip compare its local header with the central record and find
  // the local extra field. The entry stays open, unread, for its extraction, which mostly
  // comes next and then need not read the local header again.
  if (unzOpenCurrentFile(archive) != UNZ_OK) return kZipHeaderMismatch;
  const int extraLength = unzGetLocalExtrafield(archive, nullptr, 0);
  std::vector<uint8_t> extra(extraLength > 0 ? static_cast<size_t>(extraLength) : 0);
  if (extraLength < 0 ||
      (extraLength > 0 &&
       unzGetLocalExtrafield(archive, extra.data(), static_cast<unsigned>(extraLength)) !=
           extraLength)) {
    unzCloseCurrentFile(archive);
    return kZipExtraFieldUnreadable;
  }
  readyEntry_ = index;

  record = ZipEntryInfo{};
  record.index = currentEntry_;
  std::memcpy(record.name, name, kNameSize);
  record.attributes = AttributesFromExternal(static_cast<uint32_t>(info.external_fa));
  // Writers that keep no directory attribute (a jar's entries have 0) still end a directory's
  // name with a separator.
  if (EndsWithSeparator(record.name)) record.attributes |= FILE_ATTRIBUTE_DIRECTORY;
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

void ZipArchiveReader::CloseReadyEntry() {
  if (readyEntry_ != -1) unzCloseCurrentFile(archive_.get());
  readyEntry_ = -1;
}

uint32_t ZipArchiveReader::GetEntryInfo(int32_t index, ZipEntryInfo& record) {
  if (archive_ == nullptr || index < -1 || index >= entryCount_) return kZipBadArgument;
  stream_.Stop(archive_.get());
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
      return ExtractToFile(index, target, kind);
    case kZipKindMemory:
      return ExtractToMemory(index, target, length);
    default:
      return kZipBadArgument;
  }
}

uint32_t ZipArchiveReader::ExtractToFile(int32_t index, void* target, int32_t kind) {
  stream_.Stop(archive_.get());
  if (index < 0 || index >= entryCount_) return kZipBadArgument;
  ZipEntryInfo record{};
  uint32_t result = StepTo(index);
  if (result == kZipOk) result = RecordFor(index, record);
  if (result != kZipOk) return result;

  if ((record.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseReadyEntry();
    if (kind == kZipKindPath) folders_.MakeDirectory(record.name);
    return kZipOk;
  }

  if (kind != kZipKindPath) {
    HANDLE file = static_cast<HANDLE>(target);
    if (file == nullptr || file == INVALID_HANDLE_VALUE || GetFileType(file) == FILE_TYPE_UNKNOWN) {
      return kZipFileNotOpened;
    }
    const bool whole = WriteEntryData(index, file, record);
    if (whole && GetFileType(file) == FILE_TYPE_DISK) {
      SetFileTime(file, &record.creationTime, &record.lastAccessTime, &record.lastWriteTime);
    }
    return whole ? kZipOk : kZipDataFailed;
  }

  const auto* path = static_cast<const char*>(target);
  if (path == nullptr) return kZipFileNotOpened;
  const int separator = FindLastSeparator(path);
  folders_.PrepareFolderOf(path, separator);
  // The data go to a new file beside the target, which takes the target's place only once they
  // are whole and checked: a failing entry leaves the old file as it was.
  ReplacementFile replacement;
  if (!replacement.Create(path, separator, record.attributes)) return kZipFileNotOpened;
  if (!WriteEntryData(index, replacement.Handle(), record)) return kZipDataFailed;
  SetFileTime(replacement.Handle(), &record.creationTime, &record.lastAccessTime,
              &record.lastWriteTime);
  return replacement.PutInPlace() ? kZipOk : kZipFileNotOpened;
}

bool ZipArchiveReader::WriteEntryData(int32_t index, HANDLE file, const ZipEntryInfo& record) {
  unzFile archive = archive_.get();
  // One block for all the entries of the archive; it is made at the first one.
  if (transferBlock_ == nullptr) {
    transferBlock_ = std::make_unique_for_overwrite<uint8_t[]>(kTransferBlockSize);
  }
  uint8_t* block = transferBlock_.get();
  if (readyEntry_ != index) {
    CloseReadyEntry();
    unzOpenCurrentFile(archive);
  }
  readyEntry_ = -1;
  bool failed = false;
  uint64_t written = 0;
  for (;;) {
    const int got = unzReadCurrentFile(archive, block, kTransferBlockSize);
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(file, block, static_cast<DWORD>(got), &put, nullptr)) {
      failed = true;
      break;
    }
    written += static_cast<uint64_t>(got);
    // A large entry goes to the disk while it is written, not all at the flush after it.
    if (written % kWriteBackStep < static_cast<uint64_t>(got)) StartFlushFileBuffers(file);
  }
  // minizip checks the CRC only when the data reached their recorded size, so a stream that
  // ends early is caught by its length.
  const int closed = unzCloseCurrentFile(archive);
  return !failed && closed != UNZ_CRCERROR &&
         static_cast<uint32_t>(written) == record.uncompressedSize;
}

uint32_t ZipArchiveReader::ExtractToMemory(int32_t index, void* target, uint32_t length) {
  if (index < 0) return kZipBadArgument;
  CloseReadyEntry();
  if (target == nullptr && length != 0) return kZipBadArgument;
  if (index != stream_.Entry()) {
    stream_.Stop(archive_.get());
    if (index >= entryCount_) return kZipBadArgument;
    stream_.Start(archive_.get(), index, StepTo(index) == kZipOk);
  }
  return stream_.Deliver(archive_.get(), target, length);
}

uint32_t ZipArchiveReader::Close() {
  if (archive_ != nullptr) {
    CloseReadyEntry();
    stream_.Stop(archive_.get());
  }
  archive_.reset();
  source_.reset();
  cachedIndex_ = -1;
  currentEntry_ = -1;
  entryCount_ = 0;
  folders_.Clear();
  return kZipOk;
}
