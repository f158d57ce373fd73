/*
 * Stores a partial download's resume information as lines of text: a magic line, then "url",
 * "etag", "last-modified" and "size", each followed by a space and its value. The reader takes the
 * lines in any order, lets a repeated key overwrite an earlier one and ignores unknown keys. It
 * rejects a missing, oversized or unterminated file, one without the magic line or a url, and one
 * with a bad size.
 */
#include "platform/dlengine/ResumeInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "platform/base/HandleOwners.h"
#include "platform/dlengine/PrivateFile.h"

namespace xldl {
namespace {

constexpr std::size_t kMaxInfoBytes = 16 * 1024;
constexpr char kMagic[] = "xldl-resume 1";

}  // namespace

std::optional<ResumeInfo> ReadResumeInfo(const std::string& path) {
  // O_NOFOLLOW refuses a link as the last path part; O_NONBLOCK keeps a FIFO under the name from
  // blocking the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // One byte past the limit is read so a larger file shows: 16385 bytes fill the buffer and fail
  // the check below.
  std::string text(kMaxInfoBytes + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    ssize_t n = read(fd, text.data() + length, text.size() - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  close(fd);
  if (length > kMaxInfoBytes) return std::nullopt;
  text.resize(length);

  ResumeInfo info;
  bool magic = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;  // a torn write
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == kMagic) {
      magic = true;
      continue;
    }
    std::size_t space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "url") info.url = value;
    if (key == "etag") info.etag = value;
    if (key == "last-modified") info.lastModified = value;
    if (key == "size") {
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), info.totalSize);
      if (ec != std::errc() || info.totalSize < 0) return std::nullopt;
    }
  }
  if (!magic || info.url.empty()) return std::nullopt;
  return info;
}

bool WriteResumeInfo(const std::string& path, const ResumeInfo& info) {
  for (const std::string* value : {&info.url, &info.etag, &info.lastModified}) {
    // Each value is one line in the file, so a line break would split it and corrupt the keys that
    // follow.
    if (value->find('\n') != std::string::npos) return false;
  }
  std::string text = std::string(kMagic) + "\nurl " + info.url + "\netag " + info.etag +
                     "\nlast-modified " + info.lastModified + "\nsize " +
                     std::to_string(info.totalSize) + "\n";
  int fd = OpenPrivateFile(path);
  if (fd < 0) return false;
  bool written = ftruncate(fd, 0) == 0 &&
                 WriteAll(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return close(fd) == 0 && written;
}

}  // namespace xldl
