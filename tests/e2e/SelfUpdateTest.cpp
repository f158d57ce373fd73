// End to end: the sample server offers a newer updater; the running "update.exe" accepts it,
// downloads it as "update(1).exe", and its batch file ends it by force, puts the new copy in
// its place, starts it and deletes itself.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"
#include "tests/support/TempDirectory.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A self-update from its start to the new copy's own start, in a run directory that `prepare`
// lays out first; what the run left is the test's to look at through `check`.
void ExpectSwap(const std::function<void(const fs::path& dir, const SampleServer&)>& prepare,
                const std::function<void(const fs::path& dir, const RunResult&)>& check = {}) {
  std::string error;
  ServerOptions options;
  options.offeredVersion = "2.1";
  std::unique_ptr<SampleServer> server = SampleServer::Start(options, error);
  ASSERT_NE(server, nullptr) << error;
  std::unique_ptr<UpdaterRunDirectory> run = UpdaterRunDirectory::Make(error);
  ASSERT_NE(run, nullptr) << error;
  const fs::path dir = run->Path();
  // The running updater is the self-update probe; the server offers the plain probe as the
  // new copy, so the swap shows in the file's bytes.
  fs::copy_file(E2E_SELF_UPDATE_UPDATER, dir / "update.exe", fs::copy_options::overwrite_existing);
  const std::string newCopy = ReadFile(E2E_UPDATER);
  ASSERT_NE(ReadFile(dir / "update.exe"), newCopy);
  if (prepare) prepare(dir, *server);

  // A window that froze is ended well before the run's own guard.
  RunResult result = run->Run(server->CaFile(), MessageBoxAnswer::Ok, {}, 60);
  ASSERT_TRUE(result.ended) << result.output << result.errors;
  // Ended by force by the batch file's taskkill: its exit routine never ran.
  EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.output << result.errors;
  EXPECT_TRUE(result.Values("not_ended").empty()) << result.output;
  EXPECT_EQ(result.Value("message_box"), Utf8(u8"提示|检测到有新版本，是否更新？|1"))
      << result.output;
  // The batch file may end the updater before the probe has read the completion title, which
  // the same tick sets just before it starts the batch; a failure would have shown instead.
  for (const std::string& title : result.Values("title")) {
    EXPECT_NE(title, Utf8(u8"下载失败")) << result.output;
  }
  EXPECT_EQ(server->Gets("/download/update.exe").size(), 1u);

  // The batch file ran to its end: the new copy in place, the batch file gone.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(fs::symlink_status(dir / "up.bat")); }, 30));
  EXPECT_FALSE(fs::exists(dir / "update(1).exe"));
  EXPECT_EQ(ReadFile(dir / "update.exe"), newCopy);

  // The new updater started from "update.exe": it fetched the list again, answered the
  // question with Cancel, showed its window and ended.
  EXPECT_TRUE(WaitUntil([&] { return server->Gets("/up.txt").size() == 2; }, 60))
      << "list requests: " << server->Gets("/up.txt").size();
  EXPECT_TRUE(WaitUntil([&] { return RunningFrom(dir / "update.exe").empty(); }, 60));
  for (pid_t pid : RunningFrom(dir / "update.exe")) ::kill(pid, SIGKILL);
  EXPECT_EQ(server->Gets("/download/update.exe").size(), 1u);
  if (check) check(dir, result);
}

TEST(SelfUpdate, TheNewerUpdaterIsDownloadedSwappedInByTheBatchFileAndStarted) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnNamespaces;
  ExpectSwap({}, [](const fs::path&, const RunResult& result) {
    EXPECT_EQ(result.Values("message_box"),
              std::vector<std::string>{Utf8(u8"提示|检测到有新版本，是否更新？|1")})
        << result.output;
  });
}

// Whoever can write in the folder may have put something at "up.bat" before: the batch file is
// a new file all the same, a file elsewhere that a link leads to keeps its bytes, and a FIFO
// nobody reads does not freeze the window.
TEST(SelfUpdate, WhatLiesAtTheBatchFilesNameIsReplacedNotWrittenThrough) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnNamespaces;
  const TempDirectory elsewhere;
  const fs::path privateFile = elsewhere.Path() / "private.txt";
  WriteFile(privateFile, "private\n");
  struct Case {
    const char* name;
    std::function<void(const fs::path& batch)> plant;
  };
  const Case cases[] = {
      {"a link to a private file",
       [&](const fs::path& batch) { fs::create_symlink(privateFile, batch); }},
      {"a FIFO", [](const fs::path& batch) { ASSERT_EQ(::mkfifo(batch.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSwap([&](const fs::path& dir, const SampleServer&) { c.plant(dir / "up.bat"); });
    EXPECT_EQ(ReadFile(privateFile), "private\n");
    if (HasFailure()) return;
  }
}

// An older patch lies in the run directory when the new updater's download completes: it is
// installed again, and its clean-up is done before the batch file ends the program, so that
// the next download does not find it.
TEST(SelfUpdate, AnOlderPatchIsInstalledAndGoneBeforeTheSwap) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnNamespaces;
  ExpectSwap(
      [](const fs::path& dir, const SampleServer& server) {
        fs::copy_file(fs::path(server.DocumentRoot()) / "files" / "QRTZ_patch.zip",
                      dir / "update.zip");
      },
      [](const fs::path& dir, const RunResult& result) {
        EXPECT_EQ(result.Values("message_box"),
                  (std::vector<std::string>{Utf8(u8"提示|检测到有新版本，是否更新？|1"),
                                            Utf8(u8"提示|补丁安装完成！|0")}))
            << result.output;
        EXPECT_TRUE(fs::exists(dir / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
        EXPECT_FALSE(fs::exists(dir / "update.zip"));
      });
}

}  // namespace
}  // namespace e2e
