// Extracts arbitrary bytes as an archive, through the worker into a directory and through the
// layer into memory. Nothing may crash, nothing may appear outside the directory, and a run
// that answers success has written every record of the central directory, which must agree
// with the end record's count: each report names an entry just written, with its size, and the
// reports cover the directory.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/UnzipToFile.h"
#include "archive/ZipExtractor.h"
#include "fuzz/FuzzCheck.h"
#include "platform/win32/SystemPath.h"
#include "tests/support/TempDirectory.h"

extern "C" {
#include <unzip.h>
}

namespace fs = std::filesystem;

namespace {

// The folder of the extractions, removed when the program ends.
const fs::path& Root() {
  static const TempDirectory root;
  return root.Path();
}

// The archive as minizip alone reads it, apart from the layer under test.
struct Entry {
  uint64_t size = 0;
  bool directory = false;
};
std::vector<Entry> entries;
int64_t recorded = -1;
// What a report found at the path it names, at the moment it came.
struct Seen {
  uint32_t index = 0;
  uint32_t total = 0;
  bool exists = false;
  bool directory = false;
  uint64_t size = 0;
};
std::vector<Seen> reported;

void ReadWithMinizip(const fs::path& archive) {
  entries.clear();
  recorded = -1;
  unzFile zip = unzOpen64(archive.c_str());
  if (zip == nullptr) return;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) == UNZ_OK)
    recorded = static_cast<int64_t>(global.number_entry);
  // The directory is walked record by record, as unzip walks it, whatever the end record
  // counts: minizip stops at that count unless it is told where it stands by an offset.
  int rc = unzGoToFirstFile(zip);
  if (rc == UNZ_OK) rc = unzSetOffset64(zip, unzGetOffset64(zip));
  for (; rc == UNZ_OK && entries.size() < 100000; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      break;
    }
    const size_t length = std::strlen(name);
    const bool separator = length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\');
    entries.push_back({info.uncompressed_size, separator || (info.external_fa & 0x40000010) != 0});
  }
  unzClose(zip);
}

void Report(uint32_t index, uint32_t total, LPCSTR path, ZipExtractor*) {
  Seen seen{index, total};
  struct stat st {};
  if (path != nullptr && stat(ToSystemPath(path).c_str(), &st) == 0) {
    seen.exists = S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    seen.directory = S_ISDIR(st.st_mode);
    seen.size = static_cast<uint64_t>(st.st_size);
  }
  reported.push_back(seen);
}

// Every report but the run's last one follows an entry just written, and names it.
void CheckEntryReports() {
  for (size_t i = 0; i + 1 < reported.size(); ++i) {
    const Seen& seen = reported[i];
    Check(seen.index == i && seen.index < seen.total, "entry reports out of order");
    Check(seen.index < entries.size(), "a report of an entry minizip does not see");
    const Entry& entry = entries[seen.index];
    Check(seen.exists, "a reported entry that is not there");
    if (seen.directory) {
      Check(entry.directory, "a file entry written as a directory");
    } else {
      Check(seen.size == entry.size, "a reported file without the entry's size");
    }
  }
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
  const fs::path& root = Root();
  const fs::path archive = root / "in.zip";
  const fs::path target = root / "out" / "t";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ReadWithMinizip(archive);
  reported.clear();
  ZipExtractor extractor;
  extractor.SetProgressCallback(&Report);
  const int32_t result = extractor.ExtractAllEntries(archive.c_str(), target.c_str());
  Check(result >= -1 && result <= 1, "a result out of range");
  Check(!reported.empty() && reported.back().index <= reported.back().total,
        "a run without its end report");
  CheckEntryReports();
  if (result == 1) {
    // Success: a report for every entry of the archive's count, then the end report.
    Check(recorded >= 0 && static_cast<int64_t>(entries.size()) == recorded,
          "success for an archive minizip cannot read whole");
    Check(reported.size() == entries.size() + 1 && reported.back().index == entries.size() &&
              reported.back().total == entries.size(),
          "success without a report for every entry");
  } else {
    Check(reported.back().index < reported.back().total || reported.back().total == 0,
          "a failed run whose end report reads as complete");
  }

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
