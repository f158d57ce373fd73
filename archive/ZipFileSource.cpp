#include "archive/ZipFileSource.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/FileAttributes.h"
#include "platform/win32/Files.h"

namespace {

bool MoveTo(HANDLE handle, uint64_t position) {
  LONG high = static_cast<LONG>(position >> 32);
  const DWORD low =
      SetFilePointer(handle, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return low != INVALID_SET_FILE_POINTER || high != -1;
}

// minizip reads headers a field at a time, so small reads are served from blocks read ahead;
// the entries' data come in reads of their own size and pass the blocks by. Extraction reads
// the central directory at the end of the archive and the local headers and data before it in
// turns, so each of the two regions keeps a block of its own: the one used less recently is
// the one refilled.
class HandleSource final : public ZipFileSource {
 public:
  // An exclusive handle is moved by this source alone, which then knows where it stands.
  HandleSource(OwnedFileHandle handle, uint64_t start, bool exclusive)
      : handle_(std::move(handle)), start_(start), exclusive_(exclusive) {}

  uint64_t Read(void* buffer, uint64_t size) override {
    auto* out = static_cast<uint8_t*>(buffer);
    // minizip reads most header fields one after another from the block it read last.
    const Block& recent = blocks_[recent_];
    if (position_ >= recent.start && position_ + size <= recent.start + recent.length) {
      const uint8_t* from = recent.bytes + (position_ - recent.start);
      // Most are single bytes: a call to copy one would cost more than the byte.
      if (size == 1) {
        *out = *from;
      } else {
        std::memcpy(out, from, static_cast<size_t>(size));
      }
      position_ += size;
      return size;
    }
    uint64_t done = 0;
    while (done < size) {
      Block* block = BlockAt(position_);
      if (block == nullptr) {
        if (size - done >= kBlockSize) return done + ReadDirect(out + done, size - done);
        block = &blocks_[1 - recent_];
        block->start = position_;
        block->length = ReadDirect(block->bytes, kBlockSize);
        position_ = block->start;
        if (block->length == 0) return done;
      }
      recent_ = static_cast<int>(block - blocks_);
      const uint64_t n = std::min(size - done, block->start + block->length - position_);
      std::memcpy(out + done, block->bytes + (position_ - block->start), static_cast<size_t>(n));
      position_ += n;
      done += n;
    }
    return done;
  }

 private:
  // Moves the handle to the file's end to learn its length; a read that follows moves it back.
  std::optional<uint64_t> Length() override {
    LONG high = 0;
    const DWORD low = SetFilePointer(handle_.get(), 0, &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER && high == -1) {
      handlePosition_ = kUnknown;
      return std::nullopt;
    }
    const uint64_t end = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
    handlePosition_ = end;
    if (end < start_) return std::nullopt;
    return end - start_;
  }

  // A file may grow; a read past its end reads nothing.
  std::optional<uint64_t> LastPosition() const override { return std::nullopt; }

  // Reads at the present position; a shared handle may have been moved by the caller.
  uint64_t ReadDirect(uint8_t* out, uint64_t size) {
    const uint64_t at = start_ + position_;
    if (!exclusive_ || at != handlePosition_) {
      handlePosition_ = kUnknown;
      if (!MoveTo(handle_.get(), at)) return 0;
    }
    const auto wanted = static_cast<DWORD>(std::min<uint64_t>(size, 0x7FFFFFFF));
    DWORD got = 0;
    if (!ReadFile(handle_.get(), out, wanted, &got, nullptr)) return 0;
    position_ += got;
    handlePosition_ = at + got;
    return got;
  }

  static constexpr uint64_t kUnknown = ~uint64_t{0};

  OwnedFileHandle handle_;
  uint64_t start_;
  bool exclusive_;
  uint64_t handlePosition_ = kUnknown;
  static constexpr uint64_t kBlockSize = 16384;
  struct Block {
    uint8_t bytes[kBlockSize];
    uint64_t start = 0;
    uint64_t length = 0;
  };

  Block* BlockAt(uint64_t position) {
    for (Block& block : blocks_) {
      if (position >= block.start && position < block.start + block.length) return &block;
    }
    return nullptr;
  }

  Block blocks_[2];
  int recent_ = 0;
};

class MemorySource : public ZipFileSource {
 public:
  MemorySource(const uint8_t* data, uint64_t length) : data_(data), length_(length) {}

  uint64_t Read(void* buffer, uint64_t size) override {
    if (position_ >= length_) return 0;
    const uint64_t n = std::min(size, length_ - position_);
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }

 private:
  std::optional<uint64_t> Length() override { return length_; }
  std::optional<uint64_t> LastPosition() const override { return length_; }

  const uint8_t* data_;
  uint64_t length_;
};

ZipFileSource* AsSource(voidpf stream) { return static_cast<ZipFileSource*>(stream); }

voidpf OpenStream(voidpf, const void* filename, int) { return const_cast<void*>(filename); }

uLong ReadStream(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(AsSource(stream)->Read(buf, size));
}

uLong WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellStream(voidpf, voidpf stream) { return AsSource(stream)->Tell(); }

long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  return AsSource(stream)->Seek(offset, origin);
}

// The reader owns the source and releases it after minizip has let go of it.
int CloseStream(voidpf, voidpf) { return 0; }

int TestErrorStream(voidpf, voidpf) { return 0; }

}  // namespace

long ZipFileSource::Seek(uint64_t offset, int origin) {
  uint64_t target = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      target = offset;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      target = position_ + offset;
      break;
    case ZLIB_FILEFUNC_SEEK_END: {
      const std::optional<uint64_t> length = Length();
      if (!length) return -1;
      target = *length + offset;
      break;
    }
    default:
      return -1;
  }
  if (const std::optional<uint64_t> last = LastPosition(); last && target > *last) return -1;
  position_ = target;
  return 0;
}

zlib_filefunc64_def ZipFileSource::FunctionTable() {
  zlib_filefunc64_def table{};
  table.zopen64_file = OpenStream;
  table.zread_file = ReadStream;
  table.zwrite_file = WriteStream;
  table.ztell64_file = TellStream;
  table.zseek64_file = SeekStream;
  table.zclose_file = CloseStream;
  table.zerror_file = TestErrorStream;
  table.opaque = nullptr;
  return table;
}

std::unique_ptr<ZipFileSource> OpenZipFileSource(const void* source, uint32_t length, int32_t kind,
                                                 uint32_t& result) {
  result = kZipOk;
  switch (kind) {
    case kZipKindHandle: {
      HANDLE duplicate = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), const_cast<void*>(source), GetCurrentProcess(),
                           &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        result = kZipHandleNotDuplicated;
        return nullptr;
      }
      OwnedFileHandle handle(duplicate);
      LONG high = 0;
      const DWORD low = SetFilePointer(handle.get(), 0, &high, FILE_CURRENT);
      if (low == INVALID_SET_FILE_POINTER && high == -1) {
        result = kZipHandleNotDuplicated;
        return nullptr;
      }
      const uint64_t start = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
      return std::make_unique<HandleSource>(std::move(handle), start, false);
    }
    case kZipKindPath: {
      HANDLE file = CreateFileA(static_cast<LPCSTR>(source), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        result = kZipFileNotOpened;
        return nullptr;
      }
      return std::make_unique<HandleSource>(OwnedFileHandle(file), 0, true);
    }
    case kZipKindMemory:
      if (source == nullptr && length != 0) break;
      return std::make_unique<MemorySource>(static_cast<const uint8_t*>(source), length);
    default:
      break;
  }
  result = kZipBadArgument;
  return nullptr;
}
