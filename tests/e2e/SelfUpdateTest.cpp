// End to end: the sample server offers a newer updater; the running "update.exe" accepts it,
// downloads it as "update(1).exe", and its batch file ends it by force, puts the new copy in
// its place, starts it and deletes itself.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(SelfUpdate, TheNewerUpdaterIsDownloadedSwappedInByTheBatchFileAndStarted) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnNamespaces;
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

  RunResult result = run->Run(server->CaFile(), MessageBoxAnswer::Ok);
  ASSERT_TRUE(result.ended) << result.output << result.errors;
  // Ended by force by the batch file's taskkill: its exit routine never ran.
  EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.output << result.errors;
  EXPECT_TRUE(result.Values("not_ended").empty()) << result.output;
  EXPECT_EQ(result.Values("message_box"),
            std::vector<std::string>{Utf8(u8"提示|检测到有新版本，是否更新？|1")})
      << result.output;
  // The batch file may end the updater before the probe has read the completion title, which
  // the same tick sets just before it starts the batch; a failure would have shown instead.
  for (const std::string& title : result.Values("title")) {
    EXPECT_NE(title, Utf8(u8"下载失败")) << result.output;
  }
  EXPECT_EQ(server->Gets("/download/update.exe").size(), 1u);

  // The batch file ran to its end: the new copy in place, the batch file gone.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dir / "up.bat"); }, 30));
  EXPECT_FALSE(fs::exists(dir / "update(1).exe"));
  EXPECT_EQ(ReadFile(dir / "update.exe"), newCopy);

  // The new updater started from "update.exe": it fetched the list again, answered the
  // question with Cancel, showed its window and ended.
  EXPECT_TRUE(WaitUntil([&] { return server->Gets("/up.txt").size() == 2; }, 60))
      << "list requests: " << server->Gets("/up.txt").size();
  EXPECT_TRUE(WaitUntil([&] { return RunningFrom(dir / "update.exe").empty(); }, 60));
  for (pid_t pid : RunningFrom(dir / "update.exe")) ::kill(pid, SIGKILL);
  EXPECT_EQ(server->Gets("/download/update.exe").size(), 1u);
}

}  // namespace
}  // namespace e2e
