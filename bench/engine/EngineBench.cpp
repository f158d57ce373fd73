// Downloads one address through the engine library's four calls, as the updater does, and
// prints the time, the throughput and the peak resident memory before and after.
// Usage: engine_bench <run directory holding xldl.dll> <address> <file name>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "engine/EngineCalls.h"
#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"
#include "platform/frame/DllCommand.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The resident memory now, from the kernel's status lines.
long ResidentKiB() {
  long kib = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    }
    std::fclose(status);
  }
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <run directory> <address> <file name>\n", argv[0]);
    return 2;
  }
  frame::SetRunDirectoryForTesting(argv[1]);
  TaskParamRecord params;
  TaskInfoRecord info;
  EngineInit();  // loads the library, so its own size counts in the baseline
  params.Build(argv[2], {}, {}, argv[3], argv[1], false, true, false);
  info.Build();
  long baseline = PeakResidentKiB();
  long residentBefore = ResidentKiB();
  long residentMost = residentBefore;

  double start = Now();
  std::int32_t id = EngineCreateTask(params.Address());
  EngineStartTask(id);
  std::int32_t state = 0;
  std::int64_t peakSpeed = 0;
  while (true) {
    usleep(20000);
    long resident = ResidentKiB();
    if (resident > residentMost) residentMost = resident;
    if (EngineQueryTaskInfo(id, info.Address()) == 0) continue;
    state = info.State();
    if (info.Speed() > peakSpeed) peakSpeed = info.Speed();
    if (state == 1 || state == 2 || state == 4) break;
  }
  double seconds = Now() - start;
  long peak = PeakResidentKiB();
  std::int64_t bytes = info.Downloaded();
  std::printf(
      "engine: state %d (code %d), %lld bytes in %.3f s = %.1f MiB/s (reported speed peak %.1f "
      "MiB/s)\n",
      state, info.FailCode(), static_cast<long long>(bytes), seconds,
      static_cast<double>(bytes) / seconds / 1048576.0, static_cast<double>(peakSpeed) / 1048576.0);
  std::printf("engine: peak resident %ld KiB before the transfer, %ld KiB after: +%ld KiB\n",
              baseline, peak, peak - baseline);
  std::printf("engine: resident %ld KiB before the transfer, at most %ld KiB during it: +%ld KiB\n",
              residentBefore, residentMost, residentMost - residentBefore);
  frame::ReleaseDllCommands();
  return state == 4 ? 0 : 1;
}
