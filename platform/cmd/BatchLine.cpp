/*
 * Splits batch text into lines and one line into words as the interpreter reads them, then turns
 * words into paths or system text. ParseBatchLine walks the line once by index: a leading "@" is
 * noted, quotes toggle a quoted stretch, blanks end words, and redirection or escape characters
 * outside quotes give up on the whole line. Each word is a list of parts, where runs of literal
 * bytes are merged into one part and each "%cd%" becomes a part of its own. The current directory
 * is supplied only later, by SystemPath or SystemText, so parsing never depends on it.
 */
#include "platform/cmd/BatchLine.h"

#include "platform/base/AsciiCase.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SystemPath.h"

namespace cmd {
namespace {

// Lead bytes of a double-byte character in code page 936.
bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Literal text joins the word's last literal part; a new part starts in an empty word or after a
// "%cd%" part, so "a%cd%b" gives the parts "a", the current directory, "b".
void AppendLiteral(Word& word, std::string_view text) {
  if (word.parts.empty() || word.parts.back().currentDirectory) word.parts.push_back({});
  word.parts.back().text.append(text);
}

}  // namespace

// A word holding "%cd%" never matches a literal.
bool Word::Is(std::string_view literal) const {
  return parts.size() == 1 && !parts[0].currentDirectory &&
         EqualsIgnoringAsciiCase(parts[0].text, literal);
}

// A word made only of quotes has no parts and also gives an empty text, so the empty answer alone
// cannot tell it from a word with "%cd%".
std::string Word::Literal() const {
  std::string text;
  for (const WordPart& part : parts) {
    if (part.currentDirectory) return {};
    text += part.text;
  }
  return text;
}

bool Word::HasCurrentDirectory() const {
  for (const WordPart& part : parts) {
    if (part.currentDirectory) return true;
  }
  return false;
}

bool Word::HasWildcard() const {
  for (const WordPart& part : parts) {
    if (!part.currentDirectory && part.text.find_first_of("*?") != std::string::npos) return true;
  }
  return false;
}

// Each literal part is converted on its own, so no converted part runs across the inserted
// directory.
std::string Word::SystemPath(const std::string& currentDirectory) const {
  std::string path;
  for (const WordPart& part : parts) {
    path += part.currentDirectory ? currentDirectory : ToSystemPath(part.text);
  }
  return path;
}

std::string Word::SystemText(const std::string& currentDirectory) const {
  std::string text;
  for (const WordPart& part : parts) {
    text += part.currentDirectory ? currentDirectory : AnsiToUtf8(part.text);
  }
  return text;
}

std::vector<std::string> SplitBatchLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // "a\r\n\r\nb" gives "a", "" and "b".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = next;
  }
  return lines;
}

BatchLine ParseBatchLine(std::string_view line) {
  BatchLine result;
  if (line.find('\0') != std::string_view::npos) {
    result.kind = LineKind::Malformed;
    return result;
  }
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skipBlanks();
  // Only one "@" is taken; a second belongs to the first word.
  if (i < line.size() && line[i] == '@') {
    result.echoSuppressed = true;
    ++i;
    skipBlanks();
  }

  bool quoted = false;
  bool inWord = false;
  Word word;
  auto endWord = [&] {
    if (inWord) result.words.push_back(std::move(word));
    word = Word();
    inWord = false;
  };
  while (i < line.size()) {
    const char c = line[i];
    // A lead byte that is the line's last byte has no second byte and is taken below as a single
    // literal byte.
    if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < line.size()) {
      // A double-byte character is copied whole: its second byte may look like "|" or "^".
      AppendLiteral(word, line.substr(i, 2));
      inWord = true;
      i += 2;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      // Marking the word even for a quote alone makes `""` an empty word rather than nothing.
      inWord = true;
      ++i;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      endWord();
      ++i;
      continue;
    }
    // Inside quotes these characters stay literal; outside, the line is given up and the words so
    // far are dropped.
    if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>' || c == '^')) {
      result.kind = LineKind::Unsupported;
      result.words.clear();
      return result;
    }
    // "%cd%" is matched in any case, inside quotes too, and only when all four bytes are there.
    if (c == '%' && i + 4 <= line.size() && EqualsIgnoringAsciiCase(line.substr(i, 4), "%cd%")) {
      word.parts.push_back({true, {}});
      inWord = true;
      i += 4;
      continue;
    }
    AppendLiteral(word, line.substr(i, 1));
    inWord = true;
    ++i;
  }
  endWord();
  // A line of only blanks or only "@" has no words and counts as empty.
  result.kind = result.words.empty() ? LineKind::Empty : LineKind::Command;
  return result;
}

}  // namespace cmd
