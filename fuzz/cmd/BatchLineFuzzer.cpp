// The command interpreter's reading of a batch file over arbitrary bytes: the split into
// lines and each line's words. Besides not crashing:
//   - the lines hold no LF, and with their line ends they give the text again, bar the CR
//     dropped before each LF and at the text's end;
//   - a line with a NUL byte is malformed and one with an unquoted "&", "|", "<", ">" or "^"
//     outside a double-byte character is unsupported, with no words either way;
//   - the words of a line, each written back in quotes ("%cd%" as itself, a "%" of a literal
//     kept apart from what follows by an empty quoted stretch), read back as the same words;
//   - no word holds a quote that begins a character, nor an empty literal part.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/cmd/BatchLine.h"

namespace {

bool IsLead(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

// An unquoted special character at a character start, walking as the reader walks.
bool HasUnquotedSpecial(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (IsLead(line[i]) && i + 1 < line.size()) {
      ++i;
      continue;
    }
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && std::string_view("&|<>^").find(line[i]) != std::string_view::npos) return true;
  }
  return false;
}

// The words written back. A word ends in a lone lead byte only where the line ended; its
// closing quote is left out, as a quote after it would pair with that byte.
std::string WriteBack(const std::vector<cmd::Word>& words) {
  std::string line;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w != 0) line += ' ';
    line += '"';
    bool pendingLead = false;
    for (const cmd::WordPart& part : words[w].parts) {
      if (part.currentDirectory) {
        line += "%cd%";
        pendingLead = false;
        continue;
      }
      for (std::size_t i = 0; i < part.text.size(); ++i) {
        const char c = part.text[i];
        line += c;
        if (pendingLead) {
          pendingLead = false;
        } else if (IsLead(c)) {
          pendingLead = true;
        } else if (c == '%') {
          line += "\"\"";
        }
      }
    }
    if (!pendingLead) line += '"';
  }
  return line;
}

void CheckLine(std::string_view line) {
  const cmd::BatchLine read = cmd::ParseBatchLine(line);
  if (line.find('\0') != std::string_view::npos) {
    Check(read.kind == cmd::LineKind::Malformed && read.words.empty(), "a NUL byte let through");
    return;
  }
  if (HasUnquotedSpecial(line)) {
    Check(read.kind == cmd::LineKind::Unsupported && read.words.empty(),
          "an unquoted special character let through");
    return;
  }
  Check(read.kind == (read.words.empty() ? cmd::LineKind::Empty : cmd::LineKind::Command),
        "a line of another kind");
  for (const cmd::Word& word : read.words) {
    for (const cmd::WordPart& part : word.parts) {
      Check(part.currentDirectory || !part.text.empty(), "an empty literal part");
      Check(!part.currentDirectory || part.text.empty(), "a current directory with text");
    }
    word.SystemText("/cd");
    word.SystemPath("/cd");
  }
  if (read.words.empty()) return;
  const std::string back = WriteBack(read.words);
  const cmd::BatchLine again = cmd::ParseBatchLine(back);
  Check(again.kind == cmd::LineKind::Command && again.words == read.words,
        "words written back read otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = cmd::SplitBatchLines(text);
  std::string joined;
  std::string expected;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    expected += text[i];
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Check(lines[i].find('\n') == std::string::npos, "a line with a line end inside");
    joined += lines[i];
    if (i + 1 < lines.size() || (!text.empty() && text.back() == '\n')) joined += '\n';
  }
  Check(joined == expected, "the lines do not give the text again");
  for (const std::string& line : lines) CheckLine(line);
  return 0;
}
