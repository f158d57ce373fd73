#pragma once
// Named temporary files beside their targets, where the file system makes no nameless ones
// (the FUSE file systems, network shares): each name carries its writer's mark (WriterMark.h),
// so that a later process that writes into the folder removes what a writer that ended on the
// way left there, and nothing else. Paths are code page 936 texts as in Files.h.

#include <cstdint>
#include <string>

// "~N.MARK.tmp" after `directory` (empty, or ending in a separator), N being `number` in hex.
std::string MarkedTemporaryName(const std::string& directory, std::uint32_t number);

// Removes from `directory` (as above) every file of such a name whose writer has ended.
void RemoveEndedWritersTemporaries(const std::string& directory);
