// The response head reader over arbitrary bytes, cut into lines at LF as curl's header
// callback hands them over. Besides not crashing:
//   - the head text stays within the limit and is made of CR LF-ended lines;
//   - a status is 0 or the three digits of the status line;
//   - after the final head, lines are trailers and change nothing;
//   - the final head gives the same answer read on its own, after interim heads and other
//     heads of earlier hops, and with its lines ended by LF, CR LF or CR CR LF;
//   - Value and Values find what a plain scan of the head's lines finds: a field's name starts
//     its line, and a line that starts with a blank only continues the field before it.
// The first byte chooses the limit and a header name to look up is taken from the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/base/AsciiCase.h"
#include "platform/curl/Curl.h"

namespace {

using Line = curl::ResponseHead::Line;

std::vector<std::string_view> LinesOf(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string_view Content(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool IsStatusLine(std::string_view line) { return line.substr(0, 5) == "HTTP/"; }

// The status as the three digits (the first not 0) after the first blank of the status line,
// followed by a blank or the line's end.
long ExpectedStatus(std::string_view content) {
  std::size_t space = content.find(' ');
  if (space == std::string_view::npos || content.size() < space + 4) return 0;
  long status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    char c = content[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  if (content.size() > space + 4 && content[space + 4] != ' ') return 0;
  return status < 100 ? 0 : status;
}

void CheckText(const curl::ResponseHead& head, std::size_t limit) {
  const std::string& text = head.Text();
  Check(text.size() <= limit, "a head beyond its limit");
  Check(text.empty() || text.size() >= 2, "a head text of one byte");
  Check(text.empty() || text.compare(text.size() - 2, 2, "\r\n") == 0,
        "a head text whose last line is not ended");
  Check(!head.Complete() || text == "\r\n" ||
            (text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0),
        "a complete head without its empty line");
  Check(
      text.find('\n') == std::string::npos ||
          [&] {
            for (std::size_t i = text.find('\n'); i != std::string::npos;
                 i = text.find('\n', i + 1)) {
              if (i == 0 || text[i - 1] != '\r') return false;
            }
            return true;
          }(),
      "a bare LF in the head text");
}

// The fields of the head text named `name`: a name that starts its line, the colon right
// after it, the value trimmed of blanks, tabs and line ends; a line that starts with a blank
// adds its trimmed text to the field before it after one blank.
std::vector<std::string> ScanValues(const std::string& text, std::string_view name) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto trim = [&](std::string_view piece) {
    while (!piece.empty() && blank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && (blank(piece.back()) || piece.back() == '\r')) piece.remove_suffix(1);
    return piece;
  };
  std::vector<std::string> values;
  bool named = false;
  bool first = true;
  for (std::string_view line : LinesOf(text)) {
    // Lines end in CR LF; an inner CR is part of the line.
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
    const bool statusLine = first && IsStatusLine(line);
    first = false;
    if (!line.empty() && blank(line.front())) {
      if (named && !trim(line).empty()) {
        values.back() += values.back().empty() ? "" : " ";
        values.back() += trim(line);
      }
      continue;
    }
    std::size_t colon = line.find(':');
    named = !statusLine && colon != std::string_view::npos &&
            EqualsIgnoringAsciiCase(line.substr(0, colon), name);
    if (named) values.emplace_back(trim(line.substr(colon + 1)));
  }
  return values;
}

struct Outcome {
  long status = 0;
  bool complete = false;
  std::string text;
  std::vector<std::string> values;
};

Outcome Read(const std::vector<std::string>& lines, std::size_t limit, std::string_view name,
             bool checkEach) {
  curl::ResponseHead head(limit);
  bool final = false;
  for (const std::string& line : lines) {
    const std::string before = head.Text();
    const long statusBefore = head.Status();
    Line kind = head.Feed(line);
    if (kind == Line::TooLong) break;
    if (!checkEach) continue;
    CheckText(head, limit);
    if (final && !IsStatusLine(line)) {
      Check(kind == Line::Trailer, "a line after the final head that is no trailer");
      Check(head.Text() == before && head.Status() == statusBefore, "a trailer changed the head");
      continue;
    }
    if (IsStatusLine(line)) {
      final = false;
      Check(head.Status() == ExpectedStatus(Content(line)), "a status not read from its line");
    }
    Check(head.Status() == 0 || (head.Status() >= 100 && head.Status() <= 999),
          "a status out of range");
    if (kind == Line::Final) {
      final = true;
      Check(head.Complete(), "a final head that is not complete");
      Check(head.Status() < 100 || head.Status() >= 200, "an interim status read as final");
    }
    Check(kind != Line::Interim || (head.Text().empty() && head.Status() == 0),
          "an interim head kept");
    Check(kind != Line::Trailer, "a trailer before the final head");
  }
  Outcome outcome{head.Status(), head.Complete(), head.Text(), head.Values(name)};
  if (checkEach) {
    Check(head.Value(name) == (outcome.values.empty() ? std::string() : outcome.values.front()),
          "Value is not the first of Values");
    Check(outcome.values == ScanValues(outcome.text, name), "Values differ from a scan");
  }
  return outcome;
}

std::string WithEnd(std::string_view content, int style) {
  static const char* const ends[] = {"\r\n", "\n", "\r\r\n"};
  return std::string(content) + ends[style % 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t limit = data[0] < 128 ? 1024 * 1024 : data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> lines;
  for (std::string_view line : LinesOf(bytes)) lines.emplace_back(line);

  // The name to look up: that of the first line with a colon, else "Location".
  std::string name = "Location";
  for (const std::string& line : lines) {
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && !IsStatusLine(line)) {
      name = std::string(curl::Trimmed(line.substr(0, colon)));
      break;
    }
  }

  const Outcome whole = Read(lines, limit, name, true);

  // The final head read alone, and with other line ends.
  if (!whole.complete || limit < 1024 * 1024) return 0;
  std::size_t finalStart = 0, finalEnd = 0;  // the lines of the final head
  {
    curl::ResponseHead head;
    std::size_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (IsStatusLine(lines[i])) start = i;
      Line kind = head.Feed(lines[i]);
      if (kind == Line::Interim) start = i + 1;
      if (kind == Line::Final) finalStart = start, finalEnd = i + 1;
    }
  }
  for (int style = 0; style < 3; ++style) {
    std::vector<std::string> alone;
    for (std::size_t i = finalStart; i < finalEnd; ++i) {
      alone.push_back(WithEnd(Content(lines[i]), style + (data[0] & 1) * static_cast<int>(i)));
    }
    const Outcome read = Read(alone, limit, name, false);
    Check(read.complete && read.status == whole.status, "the final head alone reads otherwise");
    Check(read.text == whole.text && read.values == whole.values,
          "the final head alone gives other fields");
  }
  return 0;
}
