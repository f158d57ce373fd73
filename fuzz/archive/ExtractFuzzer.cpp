// Extracts arbitrary bytes as an archive, through the worker into a directory and through the
// layer into memory. Nothing may crash, and nothing may appear outside the directory.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/UnzipToFile.h"
#include "archive/ZipExtractor.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
  static const fs::path root = [] {
    char pattern[] = "/tmp/archive-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return root;
}

void Report(uint32_t index, uint32_t total, LPCSTR, ZipExtractor*) {
  if (index > total) std::abort();
}

void ExtractInMemory(const uint8_t* data, size_t size) {
  auto handle = OpenZipArchive(data, static_cast<uint32_t>(size), kZipKindMemory);
  if (handle == nullptr) return;
  std::vector<uint8_t> block(4096);
  ZipEntryInfo info{};
  for (int32_t i = 0; i < 64 && GetZipEntryInfo(handle.get(), i, &info) == kZipOk; ++i) {
    for (int pieces = 0; pieces < 64; ++pieces) {
      if (UnzipEntry(handle.get(), i, block.data(), static_cast<uint32_t>(block.size()),
                     kZipKindMemory) != kZipMorePieces) {
        break;
      }
    }
  }
  CloseZipArchive(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = Root();
  const fs::path archive = root / "in.zip";
  const fs::path target = root / "out" / "t";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ZipExtractor extractor;
  extractor.SetProgressCallback(&Report);
  const int32_t result = extractor.ExtractAllEntries(archive.c_str(), target.c_str());
  if (result < -1 || result > 1) std::abort();

  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path() != archive && entry.path() != root / "out") {
      std::fprintf(stderr, "written outside the target: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  for (const auto& entry : fs::directory_iterator(root / "out")) {
    if (entry.path() != target) {
      std::fprintf(stderr, "written outside the target: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(target, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root / "out", ignored);

  ExtractInMemory(data, size);
  return 0;
}
