#pragma once
// Small archives and directories made by the tests themselves.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace archive_test {

struct EntrySpec {
  std::string name;  // code page 936 bytes as stored
  std::string data;
  uint32_t external = 0x81A40000;  // a Unix file with rw-r--r--
  uint32_t dosDate = 0x5A8C6000;   // 2025-04-12 12:00:00
  std::string localExtra;
  int method = 8;    // deflate; 0 stores
  bool raw = false;  // data are written as the stored bytes, with rawCrc as the checksum
  uint32_t rawCrc = 0;
  uint32_t rawSize = 0;  // uncompressed size recorded for raw data
};

// An archive of the entries, in order, written by minizip's zip writer.
std::vector<uint8_t> MakeZip(const std::vector<EntrySpec>& entries);

// The offset of the central-directory record of entry `index`.
size_t CentralRecordOffset(const std::vector<uint8_t>& zip, int index);
// The offset of the local header of entry `index`, as its central record gives it.
size_t LocalHeaderOffset(const std::vector<uint8_t>& zip, int index);
// Writes the compression method of entry `index` into its local header and central record.
void SetMethod(std::vector<uint8_t>& zip, int index, uint16_t method);
// Writes the entry counts of the end-of-central-directory record, the last one in the archive
// (a comment may follow it).
void SetRecordedCount(std::vector<uint8_t>& zip, uint16_t count);
void SetRecordedCount(std::string& zip, uint16_t count);

// An archive written by Python's zipfile: `body` is Python that adds entries to the open
// ZipFile `z` (zipfile is imported).
std::vector<uint8_t> PythonZip(const std::string& body);

// Makes the process's current directory `dir` for its lifetime.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir);
  ~CurrentDirectory();

 private:
  std::filesystem::path previous_;
};

}  // namespace archive_test
