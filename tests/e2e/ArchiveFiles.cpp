/*
 * Unpacks an archive with Python's zipfile into `out`. Each name's bytes are reinterpreted from
 * code page 437 to 936, and directory entries are skipped. Every regular file under `out` is then
 * read into a map keyed by its path relative to `out`. A failing Python run is recorded as a test
 * failure, but the map of whatever was written is still returned.
 */
#include "tests/e2e/ArchiveFiles.h"

#include <gtest/gtest.h>

#include "tests/e2e/Process.h"
#include "tests/support/Files.h"

namespace e2e {

namespace fs = std::filesystem;

std::map<std::string, std::string> ArchiveFiles(const fs::path& archive, const fs::path& out) {
  const std::string script =
      "import os, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for info in z.infolist():\n"
      "    name = info.filename.encode('cp437').decode('cp936')\n"
      "    if name.endswith('/'): continue\n"
      "    target = os.path.join(sys.argv[2], name)\n"
      "    os.makedirs(os.path.dirname(target), exist_ok=True)\n"
      "    open(target, 'wb').write(z.read(info))\n";
  ProcessResult unpacked =
      RunProcess({"python3", "-c", script, archive.string(), out.string()}, {}, {}, 60);
  EXPECT_TRUE(unpacked.ended && unpacked.exitCode == 0) << unpacked.errors;
  std::map<std::string, std::string> files;
  // Files already present in `out` before the call are collected too.
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), out).string()] = ReadFile(entry.path());
    }
  }
  return files;
}

}  // namespace e2e
