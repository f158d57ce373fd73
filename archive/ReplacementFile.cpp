#include "archive/ReplacementFile.h"

#include <atomic>
#include <cstdint>

#include "platform/win32/FileAttributes.h"
#include "platform/win32/MarkedTemporaries.h"

namespace {

// Gives a name no other file has, in the directory of `path` (whose last separator is at
// `separator`, or -1), to what `make` makes of it; `make` answers false with the last error
// ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS where the name is taken. The name carries this
// process's mark, so that the next extraction into the folder knows it for a leftover once this
// process has ended.
template <typename Make>
bool MakeTemporaryBeside(const char* path, int separator, std::string& temporary, Make make) {
  static std::atomic<uint32_t> counter{0};
  const std::string directory(path, static_cast<size_t>(separator + 1));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = MarkedTemporaryName(directory, counter.fetch_add(1));
    if (make(temporary.c_str())) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// A new file of a temporary name beside `path`, with the given attributes.
HANDLE CreateTemporaryBeside(const char* path, int separator, DWORD attributes,
                             std::string& temporary) {
  HANDLE file = INVALID_HANDLE_VALUE;
  MakeTemporaryBeside(path, separator, temporary, [&](const char* name) {
    file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  return file;
}

// A new file without a name in the directory of `path`, where the file system makes such
// files and the attributes need no name to be kept.
HANDLE CreateUnnamedBeside(const char* path, int separator, DWORD attributes) {
  if (separator < 0) return CreateUnnamedFile(".", attributes);
  const std::string directory(path, static_cast<size_t>(separator + 1));
  return CreateUnnamedFile(directory.c_str(), attributes);
}

// Puts the finished file in the target's place in one step. A read-only old file is replaced
// as well; it keeps its attributes when the replacement fails all the same.
bool ReplaceWith(const char* temporary, const char* path) {
  if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  const DWORD old = GetFileAttributesA(path);
  if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (old & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  if (!SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL)) return false;
  if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
  SetFileAttributesA(path, old);
  return false;
}

}  // namespace

bool ReplacementFile::Create(const char* path, int separator, DWORD attributes) {
  Discard();
  dataOnDisk_ = false;
  path_ = path;
  separator_ = separator;
  HANDLE file = CreateUnnamedBeside(path, separator, attributes);
  unnamed_ = file != INVALID_HANDLE_VALUE;
  if (!unnamed_) file = CreateTemporaryBeside(path, separator, attributes, temporary_);
  if (file == INVALID_HANDLE_VALUE) {
    temporary_.clear();
    return false;
  }
  file_.reset(file);
  return true;
}

bool ReplacementFile::PutInPlace() {
  // The data reach the disk before the name does: a name that goes first leaves an empty file
  // of the target's name after a power cut, in place of the old one.
  if (!dataOnDisk_ && !FlushFileBuffers(file_.get())) {
    Discard();
    return false;
  }
  if (unnamed_) {
    // A new name is given straight away; an existing file is replaced through a temporary
    // name, as a named file is. Closing the handle of a file left without a name removes it.
    if (NameUnnamedFile(file_.get(), path_.c_str())) {
      file_.reset();
      unnamed_ = false;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS ||
        !MakeTemporaryBeside(path_.c_str(), separator_, temporary_, [&](const char* name) {
          return NameUnnamedFile(file_.get(), name);
        })) {
      temporary_.clear();
      Discard();
      return false;
    }
    unnamed_ = false;
  }
  file_.reset();
  if (ReplaceWith(temporary_.c_str(), path_.c_str())) {
    temporary_.clear();
    return true;
  }
  Discard();
  return false;
}

void ReplacementFile::Discard() {
  file_.reset();
  unnamed_ = false;
  if (temporary_.empty()) return;
  SetFileAttributesA(temporary_.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(temporary_.c_str());
  temporary_.clear();
}
