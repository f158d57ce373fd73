#pragma once
// What a partial download remembers beside its temporary file, so a later task can tell
// whether the bytes it finds belong to the same address and the same version of the file.

#include <cstdint>
#include <optional>
#include <string>

namespace xldl {

struct ResumeInfo {
  std::string url;
  std::string etag;
  std::string lastModified;
  std::int64_t totalSize = 0;  // 0 when the server gave none
};

std::optional<ResumeInfo> ReadResumeInfo(const std::string& path);
bool WriteResumeInfo(const std::string& path, const ResumeInfo& info);

}  // namespace xldl
