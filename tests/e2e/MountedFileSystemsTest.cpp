// End to end on the file systems users keep the simulator on: a FAT stick (fusefat), an exFAT
// and an NTFS partition shared with Windows (exfat-fuse, ntfs-3g) and a share that shows every
// file with another owner (bindfs). Each is an image or folder of the test's own, mounted in
// the test's own mount namespace (tests/run-isolated) and removed at the end. On each, the
// self-update swaps the new copy in and starts it, a patch is downloaded by the engine and
// installed, and an extraction killed on the way leaves nothing the next one does not clear.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Process.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"
#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/TempDirectory.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr long kFuseMagic = 0x65735546;

struct FileSystemKind {
  const char* name;
  const char* tool;  // the program that must be there
};

// A file system of the test's own, mounted at Path() until the object ends; then unmounted,
// and its image and folders removed.
class MountedFolder {
 public:
  // Null with the reason in `why` where it cannot be had here.
  static std::unique_ptr<MountedFolder> Make(const std::string& kind, std::string& why) {
    if (!RunsIsolated()) {
      why = "mounts are made only in a mount namespace of the test's own (tests/run-isolated)";
      return nullptr;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      why = "no FUSE here (/dev/fuse cannot be opened)";
      return nullptr;
    }
    std::unique_ptr<MountedFolder> folder(new MountedFolder());
    if (!folder->Mount(kind, why)) return nullptr;
    return folder;
  }

  ~MountedFolder() {
    // A FUSE daemon may still be finishing the last close; one that died while mounting may
    // have left a mount that answers nothing. What still holds the mount at the end (a
    // process the batch file started) does not keep the folder: the mount is detached.
    bool unmounted = !mountTried_;
    for (int attempt = 0; !unmounted && attempt < (mounted_ ? 30 : 1); ++attempt) {
      unmounted = Run({"fusermount", "-u", Path().string()}) || Run({"umount", Path().string()});
      if (!unmounted) ::usleep(100 * 1000);
    }
    if (!unmounted && mounted_) Run({"umount", "-l", Path().string()});
    if (!loop_.empty()) Run({"losetup", "-d", loop_});
  }

  fs::path Path() const { return base_ / "mnt"; }

 private:
  // The folder of the image and the mount point, in the build tree; it goes once unmounted.
  MountedFolder() : folder_(fs::path(E2E_WORK_DIR) / "mounts"), base_(folder_.Path()) {}

  static bool Run(const std::vector<std::string>& argv, std::string* errors = nullptr) {
    ProcessResult result = RunProcess(argv, "/", {}, 60);
    if (errors != nullptr) *errors = result.output + result.errors;
    return result.ended && result.exitCode == 0;
  }

  bool Image(const std::vector<std::string>& format, std::string& why) {
    const std::string image = (base_ / "image").string();
    std::vector<std::string> argv = format;
    argv.push_back(image);
    std::string errors;
    if (!Run({"truncate", "-s", "160M", image}) || !Run(argv, &errors)) {
      why = "cannot format an image with " + format[0] + ": " + errors;
      return false;
    }
    return true;
  }

  bool Mount(const std::string& kind, std::string& why) {
    fs::create_directory(Path());
    const std::string image = (base_ / "image").string();
    const std::string target = Path().string();
    std::vector<std::string> mount;
    if (kind == "vfat") {
      if (!Image({"mkfs.vfat", "-F", "32"}, why)) return false;
      mount = {"fusefat", "-o", "rw+", image, target};
    } else if (kind == "exfat") {
      // exfat-fuse mounts only a block device.
      if (!Image({"mkfs.exfat"}, why)) return false;
      std::string device;
      ProcessResult loop = RunProcess({"losetup", "-f", "--show", image}, "/", {}, 60);
      if (!loop.ended || loop.exitCode != 0) {
        why = "no loop device here: " + loop.errors;
        return false;
      }
      loop_ = loop.output.substr(0, loop.output.find('\n'));
      mount = {"/usr/sbin/mount.exfat-fuse", loop_, target};
    } else if (kind == "ntfs") {
      if (!Image({"mkntfs", "-F", "-Q"}, why)) return false;
      mount = {"ntfs-3g", image, target};
    } else {
      // Every file shows as nobody's, whoever made it.
      fs::create_directory(base_ / "shown");
      mount = {"bindfs", "--force-user=nobody", "--force-group=nogroup", (base_ / "shown").string(),
               target};
    }
    std::string errors;
    mountTried_ = true;
    if (!Run(mount, &errors)) {
      why = mount[0] + " cannot mount here: " + errors;
      return false;
    }
    struct statfs info {};
    mounted_ = ::statfs(target.c_str(), &info) == 0 && info.f_type == kFuseMagic;
    if (!mounted_) {
      why = mount[0] + " left no FUSE file system at " + target;
      return false;
    }
    // In a user namespace that maps one id only, files shown with another owner cannot be
    // written at all.
    const fs::path probe = Path() / "probe";
    std::error_code ec;
    WriteFile(probe, "probe");
    if (!fs::exists(probe, ec) || !fs::remove(probe, ec)) {
      why = mount[0] +
            " mounted a file system this test cannot write to (a user namespace "
            "that maps no id for the owner it shows)";
      return false;
    }
    return true;
  }

  TempDirectory folder_;
  const fs::path base_;
  std::string loop_;
  bool mountTried_ = false;
  bool mounted_ = false;
};

// A run directory on the mounted file system with `program` as its "update.exe".
fs::path RunDirectoryOn(const MountedFolder& mount, const char* program) {
  fs::path dir = mount.Path() / "game";
  fs::create_directory(dir);
  // Written rather than copied: fusefat has no permissions to copy.
  WriteFile(dir / "update.exe", ReadFile(program));
  std::error_code ec;
  fs::permissions(dir / "update.exe", fs::perms::owner_exec, fs::perm_options::add, ec);
  return dir;
}

// Every leftover temporary file under `dir`: the extraction's ("~...tmp") and the engine's.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with("~") && name.ends_with(".tmp")) || name.ends_with(".partial") ||
        name.ends_with(".xltd") || name.ends_with(".xltd.cfg")) {
      found.push_back(fs::relative(entry.path(), dir).string());
    }
  }
  return found;
}

// Serves in place of the sample patch one made by Python's zipfile as Windows tools make them:
// a folder entry, then files with the archive mark, the last one of `largeBytes` random bytes.
// Its names are ASCII, which every file system here takes (fusefat refuses others).
void ServeWindowsMadePatch(const SampleServer& server, int largeBytes) {
  const fs::path archive = fs::path(server.DocumentRoot()) / "files" / "QRTZ_patch.zip";
  ProcessResult made =
      RunProcess({"python3", "-c",
                  "import os, sys, zipfile\n"
                  "def entry(name, data):\n"
                  "    info = zipfile.ZipInfo(name, (2025, 4, 12, 12, 0, 0))\n"
                  "    info.create_system = 0\n"
                  "    info.external_attr = 0x10 if name.endswith('/') else 0x20\n"
                  "    z.writestr(info, data)\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                  "    entry('pics/', b'')\n"
                  "    entry('pics/first.txt', b'first')\n"
                  "    entry('pics/large.bin', os.urandom(int(sys.argv[2])))\n",
                  archive.string(), std::to_string(largeBytes)},
                 "/", {}, 120);
  ASSERT_TRUE(made.ended && made.exitCode == 0) << made.errors;
}

RunResult RunIn(const fs::path& dir, const std::string& caFile, MessageBoxAnswer answer) {
  return RunUpdaterIn(dir, caFile, answer, {{"UPDATE_E2E_CATEGORY", Utf8(u8"【QRTZ】星砂纹章")}},
                      240);
}

class MountedFileSystems : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string why;
    mount_ = MountedFolder::Make(GetParam(), why);
    if (mount_ == nullptr) GTEST_SKIP() << why;
  }
  void TearDown() override {
    for (pid_t pid : RunningFrom(dir_ / "update.exe")) ::kill(pid, SIGKILL);
    mount_.reset();
  }
  std::unique_ptr<MountedFolder> mount_;
  fs::path dir_;
};

TEST_P(MountedFileSystems, TheSelfUpdateSwapsTheNewCopyInAndStartsIt) {
  std::string error;
  ServerOptions options;
  options.offeredVersion = "2.1";
  std::unique_ptr<SampleServer> server = SampleServer::Start(options, error);
  ASSERT_NE(server, nullptr) << error;
  dir_ = RunDirectoryOn(*mount_, E2E_SELF_UPDATE_UPDATER);
  const std::string newCopy = ReadFile(E2E_UPDATER);

  RunResult result = RunIn(dir_, server->CaFile(), MessageBoxAnswer::Ok);
  ASSERT_TRUE(result.ended) << result.output << result.errors;
  EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.output << result.errors;
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dir_ / "up.bat"); }, 30));
  EXPECT_FALSE(fs::exists(dir_ / "update(1).exe"));
  // Compared whole, not printed: the files are programs of some megabytes.
  EXPECT_TRUE(ReadFile(dir_ / "update.exe") == newCopy) << "update.exe is not the new copy";
  // Whoever may read the new updater may run it.
  struct stat swapped {};
  ASSERT_EQ(::stat((dir_ / "update.exe").c_str(), &swapped), 0) << "no update.exe is left";
  EXPECT_EQ(swapped.st_mode & 0111, (swapped.st_mode & 0444) >> 2) << std::oct << swapped.st_mode;
  std::printf("%s: the new update.exe has mode %o\n", GetParam(), swapped.st_mode & 07777);
  // The new updater started from "update.exe" and fetched the list again.
  EXPECT_TRUE(WaitUntil([&] { return server->Gets("/up.txt").size() == 2; }, 60))
      << "list requests: " << server->Gets("/up.txt").size();
  EXPECT_TRUE(WaitUntil([&] { return RunningFrom(dir_ / "update.exe").empty(); }, 60));
}

TEST_P(MountedFileSystems, APatchIsDownloadedByTheEngineAndInstalled) {
  std::string error;
  std::unique_ptr<SampleServer> server = SampleServer::Start(ServerOptions{}, error);
  ASSERT_NE(server, nullptr) << error;
  const bool asciiOnly = std::string(GetParam()) == "vfat";
  if (asciiOnly) ServeWindowsMadePatch(*server, 1 << 20);
  dir_ = RunDirectoryOn(*mount_, E2E_PATCH_UPDATER);

  const RunResult result = RunIn(dir_, server->CaFile(), MessageBoxAnswer::Ok);
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.Value("completed"), "1") << result.output;
  EXPECT_EQ(result.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << result.output;
  if (asciiOnly) {
    EXPECT_EQ(ReadFile(dir_ / "pics" / "first.txt"), "first");
  } else {
    EXPECT_TRUE(fs::exists(dir_ / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
  }
  EXPECT_FALSE(fs::exists(dir_ / "update.zip"));
  EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
}

TEST_P(MountedFileSystems, AKilledExtractionLeavesNothingTheNextDoesNotClear) {
  std::string error;
  std::unique_ptr<SampleServer> server = SampleServer::Start(ServerOptions{}, error);
  ASSERT_NE(server, nullptr) << error;
  ServeWindowsMadePatch(*server, 32 << 20);
  dir_ = RunDirectoryOn(*mount_, E2E_PATCH_UPDATER);

  // The first run is killed once the extraction has begun.
  std::atomic<bool> ended{false};
  std::thread killer([&] {
    WaitUntil(
        [&] {
          if (!Temporaries(dir_ / "pics").empty() || fs::exists(dir_ / "pics" / "first.txt")) {
            for (pid_t pid : RunningFrom(dir_ / "update.exe")) ::kill(pid, SIGKILL);
            return true;
          }
          return ended.load();
        },
        240);
  });
  const RunResult killed = RunIn(dir_, server->CaFile(), MessageBoxAnswer::Ok);
  ended = true;
  killer.join();
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.output << killed.errors;
  const std::vector<std::string> left = Temporaries(dir_);
  // What was left differs by file system: nothing where files can be made without a name.
  std::printf("%s: the killed extraction left %zu temporary files\n", GetParam(), left.size());

  const RunResult next = RunIn(dir_, server->CaFile(), MessageBoxAnswer::Ok);
  ASSERT_TRUE(next.ended) << next.errors;
  EXPECT_EQ(next.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << next.output;
  EXPECT_EQ(fs::file_size(dir_ / "pics" / "large.bin"), 32u << 20);
  EXPECT_EQ(Temporaries(dir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(On, MountedFileSystems, testing::Values("vfat", "exfat", "ntfs", "bindfs"),
                         [](const testing::TestParamInfo<const char*>& fileSystem) {
                           return std::string(fileSystem.param);
                         });

}  // namespace
}  // namespace e2e
