// End to end, a power cut after each step that names a file final: the updater, its engine, its
// batch interpreter and its archive worker write into an ext4 file system on a loop device of
// the test's own, mounted as users mount one (a journal commit every 5 s, written data kept in
// memory up to 30 s). At moments after the step, the device's image is copied: the copy holds
// every write the file system has handed to the device and none it still keeps in memory, which
// is what a power cut at that moment leaves. Each copy's journal is replayed (e2fsck) and its
// files are read back (debugfs) and compared with what the step named final.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ArchiveFiles.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"
#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/WaitUntil.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds after the step: before the first journal commit, after it while the written data may
// still wait in memory, and just before that wait ends.
constexpr int kMoments[] = {1, 8, 28};

bool Succeeds(const std::vector<std::string>& argv, std::string* output = nullptr) {
  const ProcessResult result = RunProcess(argv, "/", {}, 120);
  if (output != nullptr) *output = result.output + result.errors;
  return result.ended && result.exitCode == 0;
}

// An ext4 file system on a loop device, mounted with the system's defaults until the object
// ends; then unmounted, and the device and image removed.
class Ext4Disk {
 public:
  // Null with the reason in `why` where none can be had here.
  static std::unique_ptr<Ext4Disk> Make(std::string& why) {
    if (!RunsIsolated() || ::geteuid() != 0) {
      why =
          "a loop device is mounted only by the superuser in a mount namespace of the test's "
          "own (tests/run-isolated run as root)";
      return nullptr;
    }
    std::unique_ptr<Ext4Disk> disk(new Ext4Disk());
    const std::string image = disk->Image().string();
    std::string output;
    // Room for two copies of each updater the cases write (the sanitizer's are large), and
    // the archives and the file system's own; the image is sparse.
    const std::uintmax_t room =
        (std::uintmax_t{64} << 20) +
        2 * (fs::file_size(E2E_SELF_UPDATE_UPDATER) + fs::file_size(E2E_UPDATER));
    if (!Succeeds({"truncate", "-s", std::to_string(room), image}) ||
        !Succeeds({"mkfs.ext4", "-q", "-F", image}, &output)) {
      why = "cannot make an ext4 image: " + output;
      return nullptr;
    }
    const ProcessResult loop = RunProcess({"losetup", "-f", "--show", image}, "/", {}, 60);
    if (!loop.ended || loop.exitCode != 0) {
      why = "no loop device here: " + loop.errors;
      return nullptr;
    }
    disk->loop_ = loop.output.substr(0, loop.output.find('\n'));
    fs::create_directory(disk->Path());
    if (!Succeeds({"mount", "-t", "ext4", disk->loop_, disk->Path().string()}, &output)) {
      why = "cannot mount ext4 from a loop device here: " + output;
      return nullptr;
    }
    disk->mounted_ = true;
    return disk;
  }

  ~Ext4Disk() {
    for (pid_t pid : RunningFrom(Path() / "game" / "update.exe")) ::kill(pid, SIGKILL);
    if (mounted_ && !Succeeds({"umount", Path().string()})) {
      Succeeds({"umount", "-l", Path().string()});
    }
    if (!loop_.empty()) Succeeds({"losetup", "-d", loop_});
  }

  fs::path Path() const { return folder_.Path() / "mnt"; }

  // Makes everything written so far durable, as the state before the step.
  void Settle() const { Succeeds({"sync", "-f", Path().string()}); }

  // The folder `name` under the root as a power cut now would leave it, copied into `into`;
  // false with the reason in `why` where the copy cannot be read.
  bool ReadBack(const std::string& name, const fs::path& into, std::string& why) const {
    const TempDirectory copyFolder(folder_.Path());
    const std::string copy = (copyFolder.Path() / "copy").string();
    std::string output;
    if (!Succeeds({"cp", "--sparse=always", Image().string(), copy}, &output)) {
      why = "cannot copy the image: " + output;
      return false;
    }
    // 0: clean, 1: errors corrected (the journal replayed counts as none).
    const ProcessResult checked = RunProcess({"e2fsck", "-f", "-y", copy}, "/", {}, 120);
    if (!checked.ended || checked.exitCode > 1) {
      why = "e2fsck left errors: " + checked.output + checked.errors;
      return false;
    }
    if (!Succeeds({"debugfs", "-R", "rdump /" + name + " " + into.string(), copy}, &output) ||
        !fs::exists(into / name)) {
      why = "debugfs cannot read back /" + name + ": " + output;
      return false;
    }
    return true;
  }

 private:
  Ext4Disk() : folder_(fs::path(E2E_WORK_DIR) / "mounts") {}
  fs::path Image() const { return folder_.Path() / "image"; }

  TempDirectory folder_;
  std::string loop_;
  bool mounted_ = false;
};

enum class Step { Download, SelfUpdate, FirstInstallation, OverOlderVersion };

struct PowerCutCase {
  const char* name;
  Step step;
};

constexpr PowerCutCase kCases[] = {
    {"a download named final", Step::Download},
    {"update.exe after the swap", Step::SelfUpdate},
    {"a first installation", Step::FirstInstallation},
    {"an installation over an older version", Step::OverOlderVersion},
};

// One case's disk, the files the step named final (path under the run directory, bytes), and
// the read-backs at each moment.
struct CaseRun {
  const PowerCutCase* what = nullptr;
  std::unique_ptr<Ext4Disk> disk;
  std::map<std::string, std::string> expected;
  std::vector<std::unique_ptr<TempDirectory>> readBacks;
  std::vector<std::string> failures;  // why a read-back failed, by moment
  std::string output;                 // what the updater printed
  std::thread copier;

  CaseRun() = default;
  CaseRun(const CaseRun&) = delete;
  CaseRun& operator=(const CaseRun&) = delete;
  ~CaseRun() {
    if (copier.joinable()) copier.join();
  }
};

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Runs the step of `run` on its disk and answers the moment it ended.
Clock::time_point RunStep(CaseRun& run, std::string& error) {
  ServerOptions options;
  if (run.what->step == Step::SelfUpdate) options.offeredVersion = "2.1";
  std::unique_ptr<SampleServer> server = SampleServer::Start(options, error);
  if (server == nullptr) return {};
  const fs::path dir = run.disk->Path() / "game";
  fs::create_directory(dir);
  const bool selfUpdate = run.what->step == Step::SelfUpdate;
  fs::copy_file(selfUpdate ? E2E_SELF_UPDATE_UPDATER : E2E_PATCH_UPDATER, dir / "update.exe");

  const fs::path archive = fs::path(server->DocumentRoot()) / "files" / "QRTZ_patch.zip";
  const TempDirectory reference;
  switch (run.what->step) {
    case Step::Download:
      // Not an archive: nothing is unpacked, and the download stays under its final name.
      run.expected["update.zip"] = RandomBytes(4 << 20);
      WriteFile(archive, run.expected["update.zip"]);
      break;
    case Step::SelfUpdate:
      run.expected["update.exe"] = ReadFile(E2E_UPDATER);
      break;
    case Step::OverOlderVersion:
    case Step::FirstInstallation:
      run.expected = ArchiveFiles(archive, reference.Path());
      break;
  }
  if (run.what->step == Step::OverOlderVersion) {
    // Every other file of the patch is there in an older version.
    bool older = false;
    for (const auto& [name, bytes] : run.expected) {
      older = !older;
      if (!older) continue;
      fs::create_directories((dir / name).parent_path());
      WriteFile(dir / name, "older " + name);
    }
  }
  run.disk->Settle();

  // A download counts from the moment its final name appears.
  std::atomic<bool> running{true};
  Clock::time_point named{};
  std::thread watcher;
  if (run.what->step == Step::Download) {
    watcher = std::thread([&] {
      WaitUntil(
          [&] {
            if (!fs::exists(dir / "update.zip")) return !running.load();
            named = Clock::now();
            return true;
          },
          240);
    });
  }
  const RunResult result = RunUpdaterIn(dir, server->CaFile(), MessageBoxAnswer::Ok,
                                        {{"UPDATE_E2E_CATEGORY", Utf8(u8"【QRTZ】星砂纹章")}}, 240);
  running = false;
  run.output = result.output + result.errors;
  if (watcher.joinable()) {
    watcher.join();
    EXPECT_NE(named, Clock::time_point{}) << "update.zip never appeared";
    return named;
  }
  if (!selfUpdate) {
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    return Clock::now();
  }
  // The swap ends with the batch's ren; the new updater then starts, and ends by itself.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dir / "update(1).exe"); }, 60))
      << result.output << result.errors;
  const Clock::time_point swapped = Clock::now();
  EXPECT_TRUE(WaitUntil([&] { return RunningFrom(dir / "update.exe").empty(); }, 60));
  return swapped;
}

// The copies are made while the next case runs, so that the cases' waits overlap.
TEST(PowerCut, WhatTheUpdaterNamedFinalIsWholeOnTheDiskAtEveryMomentAfter) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnNamespaces;
  std::vector<CaseRun> runs(std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    CaseRun& run = runs[i];
    run.what = &kCases[i];
    std::string why;
    run.disk = Ext4Disk::Make(why);
    if (run.disk == nullptr) GTEST_SKIP() << why;
    std::string error;
    const Clock::time_point end = RunStep(run, error);
    ASSERT_TRUE(error.empty()) << error;
    run.failures.resize(std::size(kMoments));
    for (std::size_t m = 0; m < std::size(kMoments); ++m) {
      run.readBacks.push_back(std::make_unique<TempDirectory>());
    }
    run.copier = std::thread([&run, end] {
      for (std::size_t m = 0; m < std::size(kMoments); ++m) {
        std::this_thread::sleep_until(end + std::chrono::seconds(kMoments[m]));
        run.disk->ReadBack("game", run.readBacks[m]->Path(), run.failures[m]);
      }
    });
  }
  for (CaseRun& run : runs) {
    run.copier.join();
    for (std::size_t m = 0; m < std::size(kMoments); ++m) {
      SCOPED_TRACE(std::string(run.what->name) + ", power cut " + std::to_string(kMoments[m]) +
                   " s after");
      ASSERT_TRUE(run.failures[m].empty()) << run.failures[m];
      const fs::path dir = run.readBacks[m]->Path() / "game";
      for (const auto& [name, bytes] : run.expected) {
        std::error_code ec;
        const auto size = fs::file_size(dir / name, ec);
        // Compared whole, not printed: some are programs of megabytes.
        EXPECT_TRUE(!ec && ReadFile(dir / name) == bytes)
            << name << ": " << (ec ? std::string("missing") : std::to_string(size) + " bytes")
            << " of " << bytes.size() << "\n"
            << run.output;
      }
    }
  }
}

}  // namespace
}  // namespace e2e
