/*
 * Reads and writes whole files in binary mode, and lists the names of a folder's entries in sorted
 * order.
 */
#include "tests/support/Files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

// A file that fails to open streams nothing, so the result is empty.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // trunc drops whatever the file held before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> EntryNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Only the file name is kept, and sorting makes the order independent of the order the
    // directory yields.
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}
