#include "tests/support/ZipFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <zip.h>
}

namespace archive_test {
namespace fs = std::filesystem;

std::vector<uint8_t> MakeZip(const std::vector<EntrySpec>& entries) {
  char name[] = "/tmp/archive-fixture-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  zipFile zip = zipOpen64(name, APPEND_STATUS_CREATE);
  if (zip == nullptr) throw std::runtime_error("zipOpen64");
  for (const EntrySpec& e : entries) {
    zip_fileinfo info{};
    info.dosDate = e.dosDate;
    info.external_fa = e.external;
    const int madeBy = (e.external >> 16) != 0 ? (3 << 8) | 20 : 20;  // Unix or DOS host
    int rc = zipOpenNewFileInZip4_64(
        zip, e.name.c_str(), &info, e.localExtra.empty() ? nullptr : e.localExtra.data(),
        static_cast<uInt>(e.localExtra.size()), nullptr, 0, nullptr, e.method,
        e.method == 0 ? 0 : 6, e.raw ? 1 : 0, -MAX_WBITS, 8, 0, nullptr, 0, madeBy, 0, 0);
    if (rc != ZIP_OK) throw std::runtime_error("zipOpenNewFileInZip4_64");
    if (!e.data.empty())
      zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    rc = e.raw ? zipCloseFileInZipRaw64(zip, e.rawSize, e.rawCrc) : zipCloseFileInZip(zip);
    if (rc != ZIP_OK) throw std::runtime_error("zipCloseFileInZip");
  }
  zipClose(zip, nullptr);
  std::string bytes = ReadAll(name);
  unlink(name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t CentralRecordOffset(const std::vector<uint8_t>& zip, int index) {
  auto le16 = [&](size_t at) { return static_cast<size_t>(zip[at] | (zip[at + 1] << 8)); };
  auto le32 = [&](size_t at) { return le16(at) | (le16(at + 2) << 16); };
  size_t at = le32(zip.size() - 22 + 16);
  for (int i = 0; i < index; ++i) at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
  return at;
}

size_t LocalHeaderOffset(const std::vector<uint8_t>& zip, int index) {
  const size_t at = CentralRecordOffset(zip, index) + 42;
  return static_cast<size_t>(zip[at] | (zip[at + 1] << 8) | (zip[at + 2] << 16)) |
         (static_cast<size_t>(zip[at + 3]) << 24);
}

void SetMethod(std::vector<uint8_t>& zip, int index, uint16_t method) {
  for (size_t at : {LocalHeaderOffset(zip, index) + 8, CentralRecordOffset(zip, index) + 10}) {
    zip[at] = static_cast<uint8_t>(method);
    zip[at + 1] = static_cast<uint8_t>(method >> 8);
  }
}

void SetRecordedCount(std::vector<uint8_t>& zip, uint16_t count) {
  for (size_t at : {zip.size() - 22 + 8, zip.size() - 22 + 10}) {
    zip[at] = static_cast<uint8_t>(count);
    zip[at + 1] = static_cast<uint8_t>(count >> 8);
  }
}

std::vector<uint8_t> PythonZip(const std::string& body) {
  TempDir dir;
  const fs::path script = dir.path() / "make.py";
  const fs::path out = dir.path() / "out.zip";
  {
    std::ofstream file(script, std::ios::binary);
    file << "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
    size_t start = 0;
    while (start < body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      file << "    " << body.substr(start, end - start) << "\n";
      start = end + 1;
    }
  }
  const std::string command = "python3 '" + script.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("python3 zipfile");
  const std::string bytes = ReadAll(out);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "archive-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only entries are made writable so that the tree can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path_, ignored);
}

CurrentDirectory::CurrentDirectory(const fs::path& dir) : previous_(fs::current_path()) {
  fs::current_path(dir);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace archive_test
