#pragma once
// A new file written beside its target that takes the target's place only once it is whole and
// checked, so that a write that fails leaves an old file of the target's name as it was. Where
// the file system allows, the new file has no name until then, so that a process killed on the
// way leaves nothing behind; elsewhere it has a temporary name with its writer's mark
// (MarkedTemporaries.h), which a later writer into the folder removes once this one has ended.
// Paths are code page 936 texts.

#include <string>

#include "platform/win32/Files.h"

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // A file not put in place is removed.
  ~ReplacementFile() { Discard(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Makes the new file, with the given attributes, in the folder of `path`, whose last
  // separator is at `separator` (or -1). False when none can be made.
  bool Create(const char* path, int separator, DWORD attributes);
  // The new file, open for writing.
  HANDLE Handle() const { return file_.get(); }
  // Tells that the file's data are on the disk already (flushed with others'), so that
  // PutInPlace need not flush them on their own.
  void NoteDataOnDisk() { dataOnDisk_ = true; }
  // Puts the file in the target's place in one step, replacing an old file (a read-only one
  // as well), once its data are on the disk. False when that cannot be done; the new file is
  // removed then.
  bool PutInPlace();
  // Removes the new file; the target stays as it was.
  void Discard();

 private:
  std::string path_;
  int separator_ = -1;
  OwnedFileHandle file_;
  // The new file has no name (yet).
  bool unnamed_ = false;
  // The new file's temporary name; empty while it has none.
  std::string temporary_;
  bool dataOnDisk_ = false;
};
