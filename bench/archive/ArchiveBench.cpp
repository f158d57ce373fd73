// Extraction speed and peak memory of the worker against unzip and bsdtar on three generated
// archives: "mixed", about 500 MB in 20,000 entries of pictures and card texts; "tiny", 20,000
// entries of about 120 bytes; "zeros", one entry of 1 GiB of zero bytes. Every tool runs as a
// process of its own (the worker through this program's --extract), so start-up counts alike;
// the peak resident memory is that of each process's own address space. unzip and bsdtar also
// run followed by "sync -f" of the target, the worker's durability (what it wrote is on the disk
// when it reports the end). Prints the mkdir calls of one run of the worker and of unzip (where
// strace can run), the median of several runs and the ratios of the worker to each; asserts
// nothing. A relative DIR gives the
// tools relative targets, under which the worker's layer makes the entries' folders itself.
//
//   archive_bench [--dir DIR] [--runs N] [--shape mixed|tiny|zeros|all]
//                 [--order interleaved|worker-first|worker-last|all]
//   archive_bench --extract ARCHIVE TARGET      one run of the worker, for hyperfine or perf
//
// The archives are generated once into DIR (default /tmp/archive-bench) and reused. Every run
// extracts into an empty directory; removing it is not timed. The order of the runs matters
// to the file system (write-back of the run before, the state of its caches), so each shape is
// measured in three orders: the tools' runs alternating, all runs of the worker before those of
// unzip and bsdtar, and all of them after.

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/ZipExtractor.h"

extern "C" {
#include <zip.h>
}

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dir = "/tmp/archive-bench";
  int runs = 5;
  std::string shape = "all";
  std::string order = "all";
};

struct Shape {
  const char* name;
  int entries;       // file entries
  uint64_t average;  // average bytes of a file entry
  bool zeros;
};

bool AddEntry(zipFile zip, const char* name, const zip_fileinfo& info, const unsigned char* data,
              uint64_t size, bool zeros) {
  if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                            size >= 0xFFFFFFFFu) != ZIP_OK) {
    return false;
  }
  // The zeros are written a block at a time, so that the generator holds no gigabyte.
  const uint64_t block = zeros ? 1 << 20 : size;
  for (uint64_t done = 0; done < size; done += block) {
    const auto n = static_cast<unsigned>(std::min(block, size - done));
    if (zipWriteInFileInZip(zip, zeros ? data : data + done, n) != ZIP_OK) return false;
  }
  return zipCloseFileInZip(zip) == ZIP_OK;
}

// File entries are a mix of incompressible bytes (pictures) and text (card data), in folders
// of 100 that have directory entries of their own; or one entry of zeros.
bool Generate(const fs::path& path, const Shape& shape) {
  std::printf("generating %s ...\n", path.c_str());
  std::fflush(stdout);
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  zip_fileinfo info{};
  info.dosDate = 0x5A8C6000;
  info.external_fa = 0x81A40000;
  if (shape.zeros) {
    const std::vector<unsigned char> zeros(1 << 20, 0);
    const bool ok = AddEntry(zip, "zeros.bin", info, zeros.data(), shape.average, true);
    return zipClose(zip, nullptr) == ZIP_OK && ok;
  }
  std::mt19937_64 random(42);
  const char* words[] = {"monster",  "spell ", "trap ", "attack ",    "defense ", "level ",
                         "effect: ", "draw ",  "card ", "graveyard ", "summon ",  "\n"};
  std::vector<unsigned char> data;
  for (int i = 0; i < shape.entries; ++i) {
    char name[64];
    if (i % 100 == 0) {
      std::snprintf(name, sizeof name, "cards/d%03d/", i / 100);
      zip_fileinfo dirInfo = info;
      dirInfo.external_fa = 0x41ED0010;
      zipOpenNewFileInZip64(zip, name, &dirInfo, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
      zipCloseFileInZip(zip);
    }
    std::snprintf(name, sizeof name, "cards/d%03d/c%05d.%s", i / 100, i,
                  i % 4 == 0 ? "txt" : "jpg");
    const uint64_t size = shape.average / 2 + random() % shape.average;
    data.resize(size);
    if (i % 4 == 0) {
      size_t at = 0;
      while (at < size) {
        const char* w = words[random() % std::size(words)];
        const size_t n = std::min(std::strlen(w), static_cast<size_t>(size - at));
        std::memcpy(data.data() + at, w, n);
        at += n;
      }
    } else {
      for (size_t at = 0; at < size; at += 8) {
        const uint64_t r = random();
        std::memcpy(data.data() + at, &r, std::min<size_t>(8, size - at));
      }
    }
    if (!AddEntry(zip, name, info, data.data(), size, false)) {
      zipClose(zip, nullptr);
      return false;
    }
  }
  return zipClose(zip, nullptr) == ZIP_OK;
}

struct Usage {
  double seconds = 0;
  double user = 0;
  double system = 0;
  double peakMegabytes = 0;
};

// <chrono> cannot be compiled with narrow texts in code page 936, so the clock is the system's.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The peak resident memory of a process's own address space, read when it is about to exit.
// The rusage figure would also count the spawning process's pages, which a child that
// execs right away still carries at that moment.
double PeakMegabytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* status = std::fopen(path, "r");
  if (status == nullptr) return 0;
  char line[256];
  double kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes / 1024;
}

// Runs the command to its end, stopping it once at its exit to read its peak memory.
bool Run(std::vector<std::string> args, Usage& usage) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage used{};
  // The first stop is the exec.
  if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) return false;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (wait4(pid, &status, 0, &used) < 0) return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      usage.peakMegabytes = PeakMegabytes(pid);
    } else if (WIFSTOPPED(status)) {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
  }
  usage.seconds = Now() - start;
  usage.user = Seconds(used.ru_utime);
  usage.system = Seconds(used.ru_stime);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void NoReport(uint32_t, uint32_t, LPCSTR, ZipExtractor*) {}

int ExtractOnce(const char* archive, const char* target) {
  ZipExtractor extractor;
  extractor.SetProgressCallback(&NoReport);
  return extractor.ExtractAllEntries(archive, target) == 1 ? 0 : 1;
}

struct Tool {
  const char* name;
  std::vector<Usage> runs;
};

// The mkdir calls a run of the command makes, and how many of them failed, counted by strace;
// an empty text where strace cannot run.
std::string MkdirCalls(const Options& options, std::vector<std::string> args,
                       const fs::path& target) {
  const fs::path counts = options.dir / "mkdir-counts.txt";
  args.insert(args.begin(),
              {"strace", "-f", "-qq", "-c", "-e", "trace=mkdir,mkdirat", "-o", counts.string()});
  fs::remove_all(target);
  fs::create_directories(target);
  Usage ignored;
  const bool ran = Run(args, ignored);
  fs::remove_all(target);
  std::string text;
  if (FILE* file = ran ? std::fopen(counts.c_str(), "r") : nullptr) {
    char line[256];
    long calls = 0;
    long errors = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
      double ignoredNumbers[3];
      // "100.00  0.001  4  403  202 total", without the errors column when there were none.
      const int got = std::sscanf(line, " %lf %lf %lf %ld %ld total", &ignoredNumbers[0],
                                  &ignoredNumbers[1], &ignoredNumbers[2], &calls, &errors);
      if (got >= 4 && std::strstr(line, "total") != nullptr) {
        text = std::to_string(calls) + " mkdir calls, " + std::to_string(got == 5 ? errors : 0) +
               " failed";
      }
    }
    std::fclose(file);
  }
  fs::remove(counts);
  return text;
}

// The runs of one order; the tools' runs go into their lists.
bool RunInOrder(const Options& options, const std::string& order, const fs::path& target,
                std::vector<Tool>& tools,
                const std::function<std::vector<std::string>(const Tool&)>& command) {
  // Each entry is the index of a tool, one run of it.
  std::vector<size_t> sequence;
  const auto runs = static_cast<size_t>(options.runs);
  if (order == "interleaved") {
    for (size_t run = 0; run < runs; ++run) {
      for (size_t k = 0; k < tools.size(); ++k) sequence.push_back((k + run) % tools.size());
    }
  } else {
    std::vector<size_t> toolOrder;
    for (size_t k = 1; k < tools.size(); ++k) toolOrder.push_back(k);
    toolOrder.insert(order == "worker-first" ? toolOrder.begin() : toolOrder.end(), 0);
    for (size_t k : toolOrder) sequence.insert(sequence.end(), runs, k);
  }
  for (size_t k : sequence) {
    Tool& tool = tools[k];
    fs::remove_all(target);
    fs::create_directories(target);
    Usage usage;
    if (!Run(command(tool), usage)) {
      std::fprintf(stderr, "%s failed\n", tool.name);
      return false;
    }
    tool.runs.push_back(usage);
  }
  fs::remove_all(target);
  return true;
}

bool Measure(const Options& options, const Shape& shape, const std::string& self) {
  const fs::path archive = options.dir / (std::string(shape.name) + ".zip");
  if (!fs::exists(archive) && !Generate(archive, shape)) {
    std::fprintf(stderr, "cannot generate %s\n", archive.c_str());
    fs::remove(archive);
    return false;
  }
  std::printf("\n== %s: %s, %.1f MB\n", shape.name, archive.c_str(),
              static_cast<double>(fs::file_size(archive)) / (1024 * 1024));
  const fs::path target = options.dir / "out";
  auto command = [&](const Tool& tool) -> std::vector<std::string> {
    const std::string name = tool.name;
    if (name == "worker") return {self, "--extract", archive.string(), target.string()};
    if (name == "unzip") return {"unzip", "-q", "-o", archive.string(), "-d", target.string()};
    if (name == "bsdtar") return {"bsdtar", "-xf", archive.string(), "-C", target.string()};
    // The worker's durability: everything it wrote is on the disk when it reports the end.
    const std::string extract =
        name == "unzip+sync" ? "unzip -q -o \"$1\" -d \"$2\"" : "bsdtar -xf \"$1\" -C \"$2\"";
    return {"sh", "-c", extract + " && sync -f \"$2\"", "sh", archive.string(), target.string()};
  };
  auto median = [](const Tool& tool, double Usage::*field) {
    std::vector<double> values;
    for (const Usage& u : tool.runs) values.push_back(u.*field);
    return Median(values);
  };
  for (const Tool& tool : {Tool{"worker", {}}, Tool{"unzip", {}}}) {
    const std::string calls = MkdirCalls(options, command(tool), target);
    std::printf("  %-7s %s\n", tool.name, calls.empty() ? "(strace cannot run)" : calls.c_str());
  }
  for (const char* order : {"interleaved", "worker-first", "worker-last"}) {
    if (options.order != "all" && options.order != order) continue;
    std::vector<Tool> tools = {
        {"worker", {}}, {"unzip", {}}, {"bsdtar", {}}, {"unzip+sync", {}}, {"bsdtar+sync", {}}};
    if (!RunInOrder(options, order, target, tools, command)) return false;
    std::printf("%s, median of %d runs:  wall      user    system  peak memory\n", order,
                options.runs);
    for (const Tool& tool : tools) {
      std::printf("  %-11s         %7.3f s %7.3f s %7.3f s  %6.1f MB\n", tool.name,
                  median(tool, &Usage::seconds), median(tool, &Usage::user),
                  median(tool, &Usage::system), median(tool, &Usage::peakMegabytes));
    }
    const double worker = median(tools[0], &Usage::seconds);
    std::printf("  worker/unzip %.2f   worker/bsdtar %.2f   (below 1: the worker is faster)\n",
                worker / median(tools[1], &Usage::seconds),
                worker / median(tools[2], &Usage::seconds));
    std::printf("  at the same durability: worker/(unzip+sync) %.2f   worker/(bsdtar+sync) %.2f\n",
                worker / median(tools[3], &Usage::seconds),
                worker / median(tools[4], &Usage::seconds));
    std::fflush(stdout);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--extract") return ExtractOnce(argv[2], argv[3]);
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--dir")
      options.dir = argv[i + 1];
    else if (key == "--runs")
      options.runs = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--shape")
      options.shape = argv[i + 1];
    else if (key == "--order")
      options.order = argv[i + 1];
  }
  const Shape shapes[] = {
      {"mixed", 20000, 500ull * 1024 * 1024 * 5 / 4 / 20000, false},
      {"tiny", 20000, 120, false},
      {"zeros", 1, 1ull << 30, true},
  };
  fs::create_directories(options.dir);
  const std::string self = fs::canonical("/proc/self/exe").string();
  bool ok = true;
  for (const Shape& shape : shapes) {
    if (options.shape == "all" || options.shape == shape.name) {
      ok = Measure(options, shape, self) && ok;
    }
  }
  return ok ? 0 : 1;
}
