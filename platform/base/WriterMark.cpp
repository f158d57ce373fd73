#include "platform/base/WriterMark.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// When the process `pid` started, in clock ticks since boot; empty when there is none.
std::string StartTicks(const std::string& pid) {
  const std::string stat = ReadText("/proc/" + pid + "/stat");
  // The name in parentheses may hold blanks; the fields after it are plain.
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return {};
  // The start time is the 22nd field, the 20th after the name.
  for (int field = 0; field < 20 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return {};
  const std::size_t end = stat.find(' ', at + 1);
  return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string Hex(std::uint64_t value) {
  char digits[17];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, 16);
  return std::string(digits, end);
}

// The machine, its boot and the view of process ids in which a process id names one process:
// hashed into a few digits, enough to tell one writer's place from another's.
const std::string& Place() {
  static const std::string place = [] {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    struct stat ids {};
    ::stat("/proc/self/ns/pid", &ids);
    const std::string identity = std::string(host) + "\n" +
                                 ReadText("/proc/sys/kernel/random/boot_id") + "\n" +
                                 std::to_string(ids.st_ino);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
    return Hex(hash & 0xFFFFFFFFu);
  }();
  return place;
}

std::string Ticks(const std::string& decimal) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  return ec == std::errc() && end == decimal.data() + decimal.size() ? Hex(value) : std::string();
}

std::string MarkOf(int pid, const std::string& entry) {
  const std::string ticks = Ticks(StartTicks(entry));
  if (pid <= 0 || ticks.empty()) return {};
  return Place() + "-" + Hex(static_cast<std::uint64_t>(pid)) + "-" + ticks;
}

}  // namespace

std::string WriterMarkOf(int pid) { return MarkOf(pid, std::to_string(pid)); }

// Read afresh each time: a child made by fork is a writer of its own.
std::string OwnWriterMark() { return MarkOf(::getpid(), "self"); }

std::string WithOwnWriterMark(const std::string& stem, std::string_view end) {
  const std::string mark = OwnWriterMark();
  return (mark.empty() ? stem : stem + "." + mark) + std::string(end);
}

std::optional<std::string_view> WriterMarkBetween(std::string_view name, std::string_view stem,
                                                  std::string_view end) {
  if (name.size() < stem.size() + end.size() || !name.starts_with(stem) || !name.ends_with(end)) {
    return std::nullopt;
  }
  std::string_view mark = name.substr(stem.size(), name.size() - stem.size() - end.size());
  if (mark.empty()) return mark;
  if (mark.size() < 2 || mark[0] != '.') return std::nullopt;
  return mark.substr(1);
}

bool WriterHasEnded(std::string_view mark) {
  const std::size_t first = mark.find('-');
  const std::size_t second = mark.find('-', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  // Without the system's view of processes nothing can be told.
  static const bool processesVisible = !StartTicks("self").empty();
  if (mark.substr(0, first) != Place() || second + 1 == mark.size() || !processesVisible) {
    return false;
  }
  const std::string_view pidText = mark.substr(first + 1, second - first - 1);
  std::uint64_t pid = 0;
  auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid, 16);
  if (ec != std::errc() || end != pidText.data() + pidText.size() || pid == 0) return false;
  const std::string ticks = StartTicks(std::to_string(pid));
  // No process of that id, or a later one that took the id over.
  return ticks.empty() || Ticks(ticks) != mark.substr(second + 1);
}
