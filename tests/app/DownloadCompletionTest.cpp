// The completion block against the fake engine: when it runs, the completion display it
// shows, and its hand-over to the patch installation and the self-update checks.

#include <filesystem>
#include <vector>

#include "DownloadTickTest.h"
#include "app/DownloadStart.h"
#include "platform/text/Text.h"
#include "tests/support/Files.h"
#include "tests/support/ZipFixture.h"

namespace {

using DownloadCompletionTest = DownloadTickTest;

TEST_F(DownloadCompletionTest, CompleteInTheTickThatReachesTheEndRunsTheBlockOnce) {
  CountSwaps();
  engine_->Script(Step(3, 2000, 1000, 0.5f, 1000));
  engine_->Script(Step(4, 2000, 2000, 1.0f, 1000));
  const auto [half, done, tickedAfter] = RunTwoTicks();
  EXPECT_EQ(half.title, "已下载50.0%");
  EXPECT_EQ(swaps_, 1);
  EXPECT_FALSE(tickedAfter);
  EXPECT_EQ(done.timerPeriod, 0);
  EXPECT_EQ(done.title, "下载完成");
  EXPECT_EQ(done.percent, "下载完成");
  EXPECT_FALSE(done.statusShown);
  EXPECT_EQ(done.status, " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：0KB/S");
  EXPECT_TRUE(done.percentShown && done.barShown);
  EXPECT_EQ(done.bar, 0);
  EXPECT_FALSE(done.startDisabled);
}

TEST_F(DownloadCompletionTest, TheEndReachedWhileStillDownloadingCompletesOnEveryTick) {
  CountSwaps();
  engine_->Script(Step(3, 100, 100, 1.0f, 0));
  engine_->Script(Step(3, 100, 100, 1.0f, 0));
  engine_->Script(Step(4, 100, 100, 1.0f, 0));
  std::vector<text::Text> titleAfterTick;
  std::vector<int> swapsAfterTick;
  std::vector<std::int64_t> periodAfterTick;
  Start([&] {
    StartArchive();
    while (Tick()) {
      titleAfterTick.push_back(View().title);
      swapsAfterTick.push_back(swaps_);
      periodAfterTick.push_back(View().timerPeriod);
    }
  });
  EXPECT_EQ(titleAfterTick, (std::vector<text::Text>(3, "下载完成")));
  // The new copy is swapped in only once the engine has reported the download complete.
  EXPECT_EQ(swapsAfterTick, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(periodAfterTick, (std::vector<std::int64_t>{1000, 1000, 0}));
}

TEST_F(DownloadCompletionTest, AnArchiveThatCannotBeUnpackedSaysSoAndStays) {
  // An error page the server answered with status 200, saved as the archive.
  WriteFile(run_.Path() / "update.zip", "<html>502 Bad Gateway</html>\n");
  engine_->Script(Step(4, 30, 30, 1.0f, 0));
  WindowView view;
  Start([&] {
    StartArchive();
    Tick();
    view = View();
  });
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(view.title, "安装失败");
  EXPECT_EQ(view.percent, "安装失败");
  EXPECT_EQ(view.status, " 安装失败：补丁包已保留");
  EXPECT_TRUE(view.statusShown);
  EXPECT_FALSE(view.startDisabled);
  EXPECT_EQ(view.timerPeriod, 0);
  EXPECT_TRUE(std::filesystem::exists(run_.Path() / "update.zip"));
}

TEST_F(DownloadCompletionTest, AnOlderPatchIsInstalledBeforeTheNewCopyIsSwappedIn) {
  // The block looks only at the run directory: the download of a new updater completes while
  // an archive from an earlier patch still lies there.
  archive_test::EntrySpec entry;
  entry.name = "cards.cdb";
  entry.data = "cards";
  WriteFile(run_.Path() / "update.zip", archive_test::MakeZip({entry}));
  // The boxes shown, and whether the older archive is still there, when the new copy is
  // swapped in: the batch ends the program before the clean-up timer would tick.
  std::vector<std::size_t> boxesAtSwap;
  std::vector<bool> archiveAtSwap;
  CountSwaps([&] {
    boxesAtSwap.push_back(boxes_.size());
    archiveAtSwap.push_back(std::filesystem::exists(run_.Path() / "update.zip"));
  });
  engine_->Script(Step(4, 30, 30, 1.0f, 0));
  WindowView view;
  Start([&] {
    StartDownload("https://127.0.0.1/download/update.exe", "update.exe");
    Tick();
    view = View();
  });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "补丁安装完成！");
  EXPECT_EQ(ReadFile(run_.Path() / "cards.cdb"), "cards");
  EXPECT_EQ(boxesAtSwap, (std::vector<std::size_t>{1}));
  EXPECT_EQ(archiveAtSwap, (std::vector<bool>{false}));
  EXPECT_EQ(view.title, "下载完成");
}

}  // namespace
