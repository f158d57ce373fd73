/*
 * Builds zip archives for tests and edits their bytes afterwards. MakeZip writes them through
 * minizip, setting each entry's method, attributes, time and local extra field; PythonZip runs a
 * Python script instead. The offset helpers start from an end-of-central-directory record taken to
 * be the archive's last 22 bytes and walk the central directory from there. That holds only when
 * the archive has no comment, as MakeZip writes them, and SetMethod builds on these helpers.
 * SetRecordedCount instead searches for the last end record. CurrentDirectory switches the working
 * directory for a scope and switches it back afterwards.
 */
#include "tests/support/ZipFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"

extern "C" {
#include <zip.h>
}

namespace archive_test {
namespace fs = std::filesystem;

std::vector<uint8_t> MakeZip(const std::vector<EntrySpec>& entries) {
  const TempDirectory dir;
  const std::string name = (dir.Path() / "made.zip").string();
  zipFile zip = zipOpen64(name.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) throw std::runtime_error("zipOpen64");
  for (const EntrySpec& e : entries) {
    zip_fileinfo info{};
    info.dosDate = e.dosDate;
    info.external_fa = e.external;
    // Unix permission bits sit in the high 16 bits of the external attributes, so the host byte
    // says Unix only when those bits are nonzero.
    const int madeBy = (e.external >> 16) != 0 ? (3 << 8) | 20 : 20;  // Unix or DOS host
    // Deflated entries use level 6 and stored ones level 0. With raw set, minizip takes the
    // written bytes as already compressed. Zip64 stays off.
    int rc = zipOpenNewFileInZip4_64(
        zip, e.name.c_str(), &info, e.localExtra.empty() ? nullptr : e.localExtra.data(),
        static_cast<uInt>(e.localExtra.size()), nullptr, 0, nullptr, e.method,
        e.method == 0 ? 0 : 6, e.raw ? 1 : 0, -MAX_WBITS, 8, 0, nullptr, 0, madeBy, 0, 0);
    if (rc != ZIP_OK) throw std::runtime_error("zipOpenNewFileInZip4_64");
    if (!e.data.empty())
      zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    // A raw entry's CRC and uncompressed size must be given here, since minizip computed neither
    // from the bytes it was handed.
    rc = e.raw ? zipCloseFileInZipRaw64(zip, e.rawSize, e.rawCrc) : zipCloseFileInZip(zip);
    if (rc != ZIP_OK) throw std::runtime_error("zipCloseFileInZip");
  }
  // The central directory and end record are written only on close, so the file is read after
  // this.
  zipClose(zip, nullptr);
  std::string bytes = ReadFile(name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t CentralRecordOffset(const std::vector<uint8_t>& zip, int index) {
  auto le16 = [&](size_t at) { return static_cast<size_t>(zip[at] | (zip[at + 1] << 8)); };
  auto le32 = [&](size_t at) { return le16(at) | (le16(at + 2) << 16); };
  // With no comment the end record is the last 22 bytes, and its field at 16 holds where the
  // central directory starts.
  size_t at = le32(zip.size() - 22 + 16);
  // Each record is 46 fixed bytes plus the name, extra and comment lengths stored at 28, 30 and
  // 32. For index 2 the loop steps past records 0 and 1.
  for (int i = 0; i < index; ++i) at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
  return at;
}

size_t LocalHeaderOffset(const std::vector<uint8_t>& zip, int index) {
  // Field 42 of the central record holds the local header's offset, four bytes little-endian; the
  // top byte is widened before its shift.
  const size_t at = CentralRecordOffset(zip, index) + 42;
  return static_cast<size_t>(zip[at] | (zip[at + 1] << 8) | (zip[at + 2] << 16)) |
         (static_cast<size_t>(zip[at + 3]) << 24);
}

void SetMethod(std::vector<uint8_t>& zip, int index, uint16_t method) {
  // The method sits at 8 in the local header and at 10 in the central record; both are written so
  // the two agree.
  for (size_t at : {LocalHeaderOffset(zip, index) + 8, CentralRecordOffset(zip, index) + 10}) {
    zip[at] = static_cast<uint8_t>(method);
    zip[at + 1] = static_cast<uint8_t>(method >> 8);
  }
}

namespace {

template <typename Bytes>
void SetCount(Bytes& zip, uint16_t count) {
  static constexpr char kEndRecord[] = "PK\x05\x06";
  // The last match of the end-record signature is used, and 22 bytes must follow its start for the
  // record to be whole.
  const auto end = std::find_end(zip.begin(), zip.end(), kEndRecord, kEndRecord + 4);
  if (end == zip.end() || zip.end() - end < 22) {
    throw std::runtime_error("no end-of-central-directory record");
  }
  // Offsets 8 and 10 hold the entry count on this disk and in total; both are set, low byte first.
  for (auto at : {end + 8, end + 10}) {
    at[0] = static_cast<typename Bytes::value_type>(count & 0xFF);
    at[1] = static_cast<typename Bytes::value_type>(count >> 8);
  }
}

}  // namespace

void SetRecordedCount(std::vector<uint8_t>& zip, uint16_t count) { SetCount(zip, count); }
void SetRecordedCount(std::string& zip, uint16_t count) { SetCount(zip, count); }

std::vector<uint8_t> PythonZip(const std::string& body) {
  const TempDirectory dir;
  const fs::path script = dir.Path() / "make.py";
  const fs::path out = dir.Path() / "out.zip";
  {
    std::ofstream file(script, std::ios::binary);
    file << "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
    size_t start = 0;
    // Each body line is indented four spaces to sit inside the with block. A final newline adds no
    // empty line, while an empty body leaves the block empty, which Python rejects, so the call
    // throws.
    while (start < body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      file << "    " << body.substr(start, end - start) << "\n";
      start = end + 1;
    }
  }
  const std::string command = "python3 '" + script.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("python3 zipfile");
  const std::string bytes = ReadFile(out);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

CurrentDirectory::CurrentDirectory(const fs::path& dir) : previous_(fs::current_path()) {
  // If this change fails it throws, the constructor never completes and the destructor does not
  // run.
  fs::current_path(dir);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when the old directory is gone.
  fs::current_path(previous_, ignored);
}

}  // namespace archive_test
