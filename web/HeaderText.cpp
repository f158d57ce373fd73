#include "web/HeaderText.h"

#include <vector>

#include "web/MarkerText.h"

namespace web {

namespace {

const frame::Text kLineBreak = "\r\n";

frame::Text CapitalizeName(std::string_view name) {
  frame::Text out;
  out.reserve(name.size());
  // A piece ends at each "-"; leading and trailing ones bound empty pieces that stay empty.
  std::size_t pieceStart = 0;
  for (;;) {
    int dash = frame::FindText(name, "-", static_cast<int>(pieceStart) + 1);
    std::size_t pieceEnd = dash == -1 ? name.size() : static_cast<std::size_t>(dash) - 1;
    out += CapitalizeFirst(frame::Text(name.substr(pieceStart, pieceEnd - pieceStart)));
    if (dash == -1) break;
    out += '-';
    pieceStart = pieceEnd + 1;
  }
  return out;
}

}  // namespace

frame::Text CapitalizeFirst(const frame::Text& text) {
  frame::Text out = text;
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

frame::Text NormalizeHeaderNames(const frame::Text& headers) {
  std::vector<frame::Text> lines;
  for (const frame::Text& line : frame::SplitText(headers, kLineBreak)) {
    int colon = frame::FindText(line, ":");
    if (colon == -1) continue;
    std::string_view name = std::string_view(line).substr(0, colon - 1);
    lines.push_back(CapitalizeName(name) + line.substr(colon - 1));
  }
  return frame::JoinTexts(lines, kLineBreak);
}

frame::Text GetHeaderValue(const frame::Text& headers, const frame::Text& name) {
  for (const frame::Text& line : frame::SplitText(headers, kLineBreak)) {
    if (line.size() >= name.size() && line.compare(0, name.size(), name) == 0) {
      return TextAfterMarker(line, name + ": ");
    }
  }
  return {};
}

}  // namespace web
