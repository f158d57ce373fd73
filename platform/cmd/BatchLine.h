#pragma once
// The lines of a batch file and the words of one line, as the interpreter reads them.

#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// Longer lines are refused as the system's interpreter refuses them.
constexpr std::size_t kMaxLineLength = 8191;

// One part of a word: literal text in code page 936, or the current directory ("%cd%").
struct WordPart {
  bool currentDirectory = false;
  std::string text;

  bool operator==(const WordPart&) const = default;
};

// A word of a line; quotes only group, they are not part of it.
struct Word {
  std::vector<WordPart> parts;

  bool operator==(const Word&) const = default;

  // True when the word is exactly `literal`, ignoring the case of A-Z.
  bool Is(std::string_view literal) const;
  // The literal text of a word without "%cd%" in it, else an empty text.
  std::string Literal() const;
  bool HasCurrentDirectory() const;
  // True when the word's own text holds "*" or "?"; the current directory put in its place
  // may hold them as ordinary characters.
  bool HasWildcard() const;
  // The word as a file system path: literal parts decoded from code page 936 with "\" and
  // "/" as separators, the current directory inserted as the system gives it.
  std::string SystemPath(const std::string& currentDirectory) const;
  // The word as system text (UTF-8), with separators left alone.
  std::string SystemText(const std::string& currentDirectory) const;
};

enum class LineKind {
  Empty,        // nothing to run
  Command,      // words[0] is the command
  Unsupported,  // a redirection, pipe, command separator or escape outside quotes
  Malformed,    // a NUL byte
};

struct BatchLine {
  LineKind kind = LineKind::Empty;
  bool echoSuppressed = false;  // the line began with "@"
  std::vector<Word> words;
};

// Lines separated by LF; one CR that ends a line (before its LF or at the text's end) is
// dropped. No empty last line is made from a final line end.
std::vector<std::string> SplitBatchLines(std::string_view text);

// Words are separated by blanks and tabs outside quotes. A quote opens or closes a quoted
// stretch in which blanks belong to the word; a stretch that is never closed runs to the end
// of the line. "%cd%" (any case) stands for the current directory, inside quotes too.
BatchLine ParseBatchLine(std::string_view line);

}  // namespace cmd
