// Extraction speed of the worker against unzip and bsdtar on one generated archive of about
// 500 MB in 20,000 entries. Prints the median of several runs of each; asserts nothing.
//
//   archive_bench [--dir DIR] [--runs N] [--entries N] [--megabytes N]
//
// The archive is generated once into DIR (default /tmp/archive-bench) and reused while its
// parameters stay the same. Every run extracts into an empty directory; removing it is not
// timed. The runs of the three tools alternate so that the page cache and write-back treat
// them alike.

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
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

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dir = "/tmp/archive-bench";
  int runs = 5;
  int entries = 20000;
  int megabytes = 500;
};

// Entries are a mix of incompressible bytes (pictures) and text (card data), in folders of 100.
bool Generate(const fs::path& path, const Options& options) {
  std::printf("generating %s: %d entries, about %d MB ...\n", path.c_str(), options.entries,
              options.megabytes);
  std::fflush(stdout);
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  std::mt19937_64 random(42);
  const char* words[] = {"monster",  "spell ", "trap ", "attack ",    "defense ", "level ",
                         "effect: ", "draw ",  "card ", "graveyard ", "summon ",  "\n"};
  // The archive is about 0.8 of the data, so the data are sized for the archive's target.
  const uint64_t average = static_cast<uint64_t>(options.megabytes) * 1024 * 1024 * 5 / 4 /
                           static_cast<uint64_t>(options.entries);
  std::vector<unsigned char> data;
  for (int i = 0; i < options.entries; ++i) {
    zip_fileinfo info{};
    info.dosDate = 0x5A8C6000;
    info.external_fa = 0x81A40000;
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
    const uint64_t size = average / 2 + random() % average;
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
    if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                              0) != ZIP_OK ||
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      zipClose(zip, nullptr);
      return false;
    }
  }
  return zipClose(zip, nullptr) == ZIP_OK;
}

bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// <chrono> cannot be compiled with narrow texts in code page 936, so the clock is the system's.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void NoReport(uint32_t, uint32_t, LPCSTR, ZipExtractor*) {}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--dir")
      options.dir = argv[i + 1];
    else if (key == "--runs")
      options.runs = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--entries")
      options.entries = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--megabytes")
      options.megabytes = std::max(1, std::atoi(argv[i + 1]));
  }
  fs::create_directories(options.dir);
  const fs::path archive = options.dir / ("bench-" + std::to_string(options.entries) + "-" +
                                          std::to_string(options.megabytes) + ".zip");
  if (!fs::exists(archive) && !Generate(archive, options)) {
    std::fprintf(stderr, "cannot generate %s\n", archive.c_str());
    fs::remove(archive);
    return 1;
  }
  std::printf("archive: %s, %.1f MB\n", archive.c_str(),
              static_cast<double>(fs::file_size(archive)) / (1024 * 1024));

  const fs::path target = options.dir / "out";
  struct Tool {
    const char* name;
    std::function<bool()> extract;
    std::vector<double> seconds;
  };
  std::vector<Tool> tools = {
      {"worker",
       [&] {
         ZipExtractor extractor;
         extractor.SetProgressCallback(&NoReport);
         return extractor.ExtractAllEntries(archive.c_str(), target.c_str()) == 1;
       },
       {}},
      {"unzip",
       [&] {
         return Run({"unzip", "-q", "-o", archive.string(), "-d", target.string()});
       },
       {}},
      {"bsdtar",
       [&] {
         return Run({"bsdtar", "-xf", archive.string(), "-C", target.string()});
       },
       {}},
  };

  for (int run = 0; run < options.runs; ++run) {
    for (size_t k = 0; k < tools.size(); ++k) {
      Tool& tool = tools[(k + static_cast<size_t>(run)) % tools.size()];
      fs::remove_all(target);
      fs::create_directories(target);
      const double start = Now();
      const bool ok = tool.extract();
      const double seconds = Now() - start;
      if (!ok) {
        std::fprintf(stderr, "%s failed\n", tool.name);
        return 1;
      }
      tool.seconds.push_back(seconds);
      std::printf("run %d %-7s %7.3f s\n", run + 1, tool.name, seconds);
      std::fflush(stdout);
    }
  }
  fs::remove_all(target);

  const double worker = Median(tools[0].seconds);
  std::printf("\nmedian of %d runs:\n", options.runs);
  for (const Tool& tool : tools) {
    const double median = Median(tool.seconds);
    std::printf("  %-7s %7.3f s  %7.1f MB/s of archive  worker/%s %.2f\n", tool.name, median,
                static_cast<double>(fs::file_size(archive)) / (1024 * 1024) / median, tool.name,
                worker / median);
  }
  return 0;
}
