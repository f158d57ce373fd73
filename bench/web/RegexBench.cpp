// Matches per second of a global search through the "VBScript.RegExp" object, for subjects of
// 64 Ki to 4 Mi code units in which every unit is a match: valid text, text with a broken
// surrogate every 4,096 units, and valid text with one broken surrogate at its very end.
// Prints the figures; asserts nothing. A kind whose previous size took longer than the time
// budget skips its larger sizes.
//
//   regex_bench [budget seconds, 10 when omitted]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/Com.h"

namespace {

std::u16string Subject(std::size_t units, int kind) {
  std::u16string subject(units, u'a');
  if (kind == 1) {
    for (std::size_t at = 4095; at < units; at += 4096) subject[at] = u'\xD800';
  } else if (kind == 2) {
    subject.back() = u'\xDC00';
  }
  return subject;
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 10.0;
  const char* kinds[] = {"valid", "broken every 4 Ki", "broken at the end"};
  CoInitialize(nullptr);
  {
    com::ObjectRef regex = com::CreateObject("VBScript.RegExp");
    com::PutProperty(regex, "Pattern", com::Variant(std::u16string(u"a")));
    com::PutProperty(regex, "Global", true);
    for (int kind = 0; kind < 3; ++kind) {
      double last = 0;
      for (std::size_t units = 64 * 1024; units <= 4 * 1024 * 1024; units *= 2) {
        if (last > budget) {
          std::printf("%-18s %5zu Ki units: skipped, the size before took %.1f s\n", kinds[kind],
                      units / 1024, last);
          continue;
        }
        const std::u16string subject = Subject(units, kind);
        const auto start = std::chrono::steady_clock::now();
        com::ObjectRef matches =
            com::CallMethod(regex, "Execute", {com::Variant(subject)}).ToObject();
        const auto count = static_cast<long>(com::GetProperty(matches, "Count").ToNumber());
        last = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-18s %5zu Ki units: %8ld matches in %8.3f s, %12.0f matches/s\n", kinds[kind],
                    units / 1024, count, last, static_cast<double>(count) / last);
      }
    }
  }
  CoUninitialize();
  return 0;
}
