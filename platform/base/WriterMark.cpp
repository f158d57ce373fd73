#include "platform/base/WriterMark.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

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

// A few hex digits of `identity`, enough to tell one machine, boot or view from another.
std::string Digest(const std::string& identity) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : identity) hash = (hash ^ c) * 1099511628211ull;
  return Hex(hash & 0xFFFFFFFFu);
}

std::string HostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

std::string BootId() { return ReadText("/proc/sys/kernel/random/boot_id"); }

std::string PidView() {
  struct stat ids {};
  ::stat("/proc/self/ns/pid", &ids);
  return std::to_string(ids.st_ino);
}

// Where a process id names one process: the machine (its name and its installation's id, as a
// name alone may be shared), the boot, which every process of the machine ends with, and the
// view of process ids. Read once: none changes while the process runs.
struct Place {
  std::string machine, boot, view;
  // The one digest that marks of the earlier form held in place of the three.
  std::string earlierForm;
};

const Place& OwnPlace() {
  static const Place place = [] {
    std::string installation = ReadText("/etc/machine-id");
    if (installation.empty()) installation = ReadText("/var/lib/dbus/machine-id");
    return Place{Digest(HostName() + "\n" + installation), Digest(BootId()), Digest(PidView()),
                 Digest(HostName() + "\n" + BootId() + "\n" + PidView())};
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
  const Place& place = OwnPlace();
  return place.machine + "-" + place.boot + "-" + place.view + "-" +
         Hex(static_cast<std::uint64_t>(pid)) + "-" + ticks;
}

// The fields of `mark` between its dashes; none when it has not `count` non-empty ones.
std::optional<std::vector<std::string_view>> Fields(std::string_view mark, std::size_t count) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t dash = mark.find('-', at);
    fields.push_back(mark.substr(at, dash == std::string_view::npos ? dash : dash - at));
    if (fields.back().empty() || fields.size() > count) return std::nullopt;
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  if (fields.size() != count) return std::nullopt;
  return fields;
}

// Whether the process `pidText` (hex) of this view of process ids, started at `ticks`, has
// ended.
bool ProcessHasEnded(std::string_view pidText, std::string_view ticks) {
  // Without the system's view of processes nothing can be told.
  static const bool processesVisible = !StartTicks("self").empty();
  if (!processesVisible) return false;
  std::uint64_t pid = 0;
  auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid, 16);
  if (ec != std::errc() || end != pidText.data() + pidText.size() || pid == 0) return false;
  const std::string started = StartTicks(std::to_string(pid));
  // No process of that id, or a later one that took the id over.
  return started.empty() || Ticks(started) != ticks;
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
  const Place& own = OwnPlace();
  if (const auto fields = Fields(mark, 5)) {
    const auto& f = *fields;
    if (f[0] != own.machine) return false;
    // A reboot ends every process of the machine.
    if (f[1] != own.boot) return true;
    return f[2] == own.view && ProcessHasEnded(f[3], f[4]);
  }
  // A mark of the earlier form cannot tell another machine from an earlier boot: only one of
  // this boot and view is judged.
  if (const auto fields = Fields(mark, 3)) {
    const auto& f = *fields;
    return f[0] == own.earlierForm && ProcessHasEnded(f[1], f[2]);
  }
  return false;
}
