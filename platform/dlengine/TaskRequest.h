#pragma once
// What one task-parameter record asks for, read and checked once at task creation.

#include <cstdint>
#include <string>
#include <string_view>

namespace xldl {

struct TaskRequest {
  std::string url;
  std::string referer;
  std::string cookies;
  std::string fileName;   // UTF-8, a single name
  std::string directory;  // UTF-8 with "/" separators, no trailing separator needed
  bool resume = true;
};

struct ReadResult {
  TaskRequest request;
  std::int32_t failCode = 0;  // a FailCode; 0 when the request can be tried
};

// Reads the record's address, referrer, cookies, file name, save directory and resume switch.
ReadResult ReadTaskRequest(const void* record);

// A name that stays inside its directory: not empty, no "/" or "\", not "." or "..".
bool IsSafeFileName(std::string_view name);

}  // namespace xldl
