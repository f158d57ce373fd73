/*
 * Rewrites and reads CR LF header texts, slicing at positions that text::FindText counts from 1.
 * NormalizeHeaderNames hands each name to CapitalizeName, which capitalizes each dash-separated
 * piece through CapitalizeFirst.
 */
#include "web/HeaderText.h"

#include <vector>

#include "web/MarkerText.h"

namespace web {

namespace {

const text::Text kLineBreak = "\r\n";

text::Text CapitalizeName(std::string_view name) {
  text::Text out;
  out.reserve(name.size());
  // A piece ends at each "-"; leading and trailing ones bound empty pieces that stay empty.
  std::size_t pieceStart = 0;
  for (;;) {
    // pieceEnd is the dash's 0-based index. For "content-type" the dash is at 8, giving "Content";
    // the next search, from 9, fails, giving "Type".
    int dash = text::FindText(name, "-", static_cast<int>(pieceStart) + 1);
    std::size_t pieceEnd = dash == -1 ? name.size() : static_cast<std::size_t>(dash) - 1;
    out += CapitalizeFirst(text::Text(name.substr(pieceStart, pieceEnd - pieceStart)));
    if (dash == -1) break;
    out += '-';
    pieceStart = pieceEnd + 1;
  }
  return out;
}

}  // namespace

text::Text CapitalizeFirst(const text::Text& text) {
  text::Text out = text;
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

text::Text NormalizeHeaderNames(const text::Text& headers) {
  std::vector<text::Text> lines;
  for (const text::Text& line : text::SplitText(headers, kLineBreak)) {
    int colon = text::FindText(line, ":");
    if (colon == -1) continue;
    // The name stops before the colon; the rest of the line, colon included, is kept unchanged.
    std::string_view name = std::string_view(line).substr(0, colon - 1);
    lines.push_back(CapitalizeName(name) + line.substr(colon - 1));
  }
  return text::JoinTexts(lines, kLineBreak);
}

text::Text GetHeaderValue(const text::Text& headers, const text::Text& name) {
  for (const text::Text& line : text::SplitText(headers, kLineBreak)) {
    // Only a prefix is compared, so name "Content" stops at a "Content-Length: 5" line and answers
    // empty, since "Content: " is not in it.
    if (line.size() >= name.size() && line.compare(0, name.size(), name) == 0) {
      return TextAfterMarker(line, name + ": ");
    }
  }
  return {};
}

}  // namespace web
