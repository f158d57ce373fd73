#pragma once
// Renaming without ever replacing what already has the new name, on every file system a run
// directory may lie on: FUSE file systems (ntfs-3g, exfat-fuse, fusefat) and network shares
// answer the kernel's exclusive rename with EINVAL, and some of them refuse hard links too.

#include <string>

#include "platform/base/MissingCalls.h"

// Gives the entry `from` the name `to` (system paths in one file system) unless an entry of
// that name exists, which is left as it is. Answers 0 when the entry now has the new name and
// no longer the old one, else the errno of the failure: EEXIST when the name is taken. Where
// neither the exclusive rename nor a second link is available, the name is checked to be free
// just before a plain rename. A new name that differs only in case from the old one, on a file
// system that folds case, is the entry's own and not taken.
int RenameWithoutReplacing(const std::string& from, const std::string& to);
