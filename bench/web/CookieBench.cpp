// Time the cookie merge takes on received cookie texts of about 1 MB, the size a server can
// send in its Set-Cookie lines, and the time the character de-duplication takes on 1 MB of
// double-byte text. Prints the figures; asserts nothing.
//
//   cookie_bench

#include <chrono>
#include <cstdio>
#include <string>

#include "web/CookieMerge.h"
#include "web/TextList.h"

namespace {

// Items "c<n>=v" joined by "; " until the text holds about `bytes` bytes; every `repeat`-th
// item repeats an earlier one so that the de-duplication has work to do.
text::Text CookieText(std::size_t bytes, const char* prefix, int repeat, int& items) {
  text::Text text;
  items = 0;
  for (int n = 0; text.size() < bytes; ++n, ++items) {
    if (!text.empty()) text += "; ";
    int name = (repeat > 0 && n % repeat == repeat - 1) ? n / 2 : n;
    text += prefix + std::to_string(name) + "=v";
  }
  return text;
}

template <typename Work>
double Seconds(Work work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Merge(const char* label, text::Text sent, text::Text received) {
  std::size_t sentBytes = sent.size();
  std::size_t receivedBytes = received.size();
  text::Text merged;
  double seconds = Seconds([&] { merged = web::MergeCookies(sent, received); });
  std::printf("%-34s sent %8zu B, received %8zu B -> merged %8zu B: %9.3f s\n", label, sentBytes,
              receivedBytes, merged.size(), seconds);
}

}  // namespace

int main() {
  int items = 0;
  text::Text received = CookieText(1000 * 1000, "c", 10, items);
  std::printf("received text: %zu bytes, %d items\n", received.size(), items);
  Merge("1 MB received, one sent", "sid=1", received);

  int sentItems = 0;
  text::Text sent = CookieText(500 * 1000, "s", 0, sentItems);
  text::Text half = CookieText(500 * 1000, "c", 10, items);
  Merge("0.5 MB sent, 0.5 MB received", sent, half);

  // Every double-byte character of code page 936's first rows, over and over.
  text::Text characters;
  for (int lead = 0xB0; characters.size() < 1000 * 1000; lead = lead == 0xF7 ? 0xB0 : lead + 1) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      characters += static_cast<char>(lead);
      characters += static_cast<char>(trail);
    }
  }
  text::Text kept;
  double seconds =
      Seconds([&] { kept = web::DedupeSeparatedText(characters, text::Text(), false); });
  std::printf("%-34s %8zu B -> %8zu B: %9.3f s\n", "characters of 1 MB, kept once",
              characters.size(), kept.size(), seconds);
  return 0;
}
