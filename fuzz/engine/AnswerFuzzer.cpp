// The download engine's readers of a final head: Content-Length (every line and every item of
// a list) and Content-Range, over arbitrary values. The input's lines, cut at LF, are header
// values; the first byte says which header each line is (bit i for line i: Content-Range or
// Content-Length) and whether a Transfer-Encoding line comes too. Besides not crashing:
//   - a length is kept only when every Content-Length item is digits that read as that
//     number, and one is kept whenever they all are; a transfer coding leaves no length;
//   - a range is read only when the value is "bytes first-last/total" (blanks around the
//     numbers allowed) with first <= last < total, and reads as those numbers;
//   - the range and length written plainly read back as themselves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/curl/Curl.h"
#include "platform/dlengine/HttpExchange.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (Blank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// A number of digits only that fits in 63 bits.
std::optional<std::int64_t> Number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The range as its description reads it, by splitting at the first "-" and "/".
std::optional<xldl::ContentRange> ExpectedRange(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::size_t slash = value.find('/', dash + 1);
  if (slash == std::string_view::npos || value.find('/') != slash) return std::nullopt;
  auto first = Number(Trim(value.substr(0, dash)));
  auto last = Number(Trim(value.substr(dash + 1, slash - dash - 1)));
  auto total = Number(Trim(value.substr(slash + 1)));
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return xldl::ContentRange{*first, *last, *total};
}

bool Same(const std::optional<xldl::ContentRange>& a, const std::optional<xldl::ContentRange>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->first == b->first && a->last == b->last && a->total == b->total);
}

curl::ResponseHead HeadOf(const std::vector<std::string>& lines) {
  curl::ResponseHead head;
  head.Feed("HTTP/1.1 206 Partial Content\r\n");
  for (const std::string& line : lines) head.Feed(line + "\r\n");
  head.Feed("\r\n");
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned choice = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> values;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    values.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }

  // Content-Range straight from each value.
  for (std::string_view value : values) {
    const auto range = xldl::ParseContentRange(value);
    Check(Same(range, ExpectedRange(value)), "a range read otherwise than described");
    if (!range) continue;
    const std::string plain = "bytes " + std::to_string(range->first) + "-" +
                              std::to_string(range->last) + "/" + std::to_string(range->total);
    Check(Same(xldl::ParseContentRange(plain), range), "a plain range reads otherwise");
  }

  // The head's lines, each a Content-Length or a Content-Range line.
  std::vector<std::string> lines;
  std::vector<std::string_view> lengths;
  std::string firstRange;
  bool rangeSeen = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A value that holds a line end of its own would make further lines.
    if (values[i].find('\r') != std::string_view::npos) continue;
    const bool isRange = (choice >> (i % 6)) & 1;
    lines.push_back(std::string(isRange ? "Content-Range: " : "Content-Length: ") +
                    std::string(values[i]));
    if (isRange && !rangeSeen) {
      rangeSeen = true;
      firstRange = Trim(values[i]);
    }
    if (!isRange) lengths.push_back(values[i]);
  }
  const bool coded = (choice & 0x80) != 0;
  if (coded) lines.push_back("Transfer-Encoding: chunked");
  const xldl::Answer answer = xldl::ReadAnswer(HeadOf(lines));
  Check(answer.status == 206, "the status lost");
  Check(answer.contentRange == (firstRange.size() > 1024 ? std::string() : firstRange),
        "the range kept otherwise");

  std::optional<std::int64_t> expected;
  bool bad = false;
  if (!coded) {
    for (std::string_view line : lengths) {
      for (std::size_t start = 0; start <= line.size();) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        auto item = Number(Trim(line.substr(start, comma - start)));
        if (!item || (expected && *expected != *item)) bad = true;
        if (item) expected = item;
        start = comma + 1;
      }
    }
  }
  Check(answer.badContentLength == bad, "a length judged otherwise");
  Check(answer.contentLength == (bad ? std::nullopt : expected), "a length read otherwise");
  if (answer.contentLength) {
    const auto again =
        xldl::ReadAnswer(HeadOf({"Content-Length: " + std::to_string(*answer.contentLength)}));
    Check(again.contentLength == answer.contentLength && !again.badContentLength,
          "a plain length reads otherwise");
  }
  return 0;
}
