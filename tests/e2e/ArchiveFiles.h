#pragma once
// What a patch archive holds, read by another tool than the updater's (Python's zipfile), for
// comparing with what the updater unpacked.

#include <filesystem>
#include <map>
#include <string>

namespace e2e {

// Every file entry of `archive`, by its name as a UTF-8 path, with its bytes; `out` is a folder
// of the caller's to unpack into. The names are code page 936 bytes without the UTF-8 flag,
// which Python's reader takes for code page 437.
std::map<std::string, std::string> ArchiveFiles(const std::filesystem::path& archive,
                                                const std::filesystem::path& out);

}  // namespace e2e
