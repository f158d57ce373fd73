#pragma once
// The folders that one archive's entries are written into. A missing folder is made under the
// root, the process's current directory when the archive was opened, once per archive; each
// folder that a file goes to is cleared, the first time, of the temporary files that writers
// which have ended left there (MarkedTemporaries.h). Paths are code page 936 texts.

#include <string>
#include <unordered_set>

#include "archive/CreateDirectoriesUnderRoot.h"

class TargetFolders {
 public:
  // Takes the current directory as the root and forgets the folders made and cleared. A
  // current directory too long for the root leaves it empty: relative targets then land in the
  // current directory all the same.
  void Begin();
  // Forgets the folders made and cleared.
  void Clear();
  // The folders of a directory entry, its name relative to the root.
  void MakeDirectory(const char* name);
  // Readies the folder of a file's target path, whose last separator is at `separator` (or
  // -1): a relative folder that stays below the root is made under it, and the folder is
  // cleared of ended writers' temporaries.
  void PrepareFolderOf(const char* path, int separator);

 private:
  char root_[260] = {};
  MadeDirectories made_;
  std::unordered_set<std::string> swept_;
};
