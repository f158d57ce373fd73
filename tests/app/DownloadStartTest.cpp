// The start of a download: what the engine is told and how the window changes.

#include "UpdaterWindow.h"
#include "app/DownloadGlobals.h"
#include "app/DownloadStart.h"

namespace {

using DownloadStartTest = UpdaterWindowTest;

TEST_F(DownloadStartTest, DescribesTheTaskStartsItAndShowsTheDownloadDisplay) {
  WindowView idle, running;
  FakeEngineCounts counts;
  text::Text url, fileName, savePath, referer, cookies;
  // The flags start opposite to the values expected below, so each check passes only if the task
  // parameters really set it.
  bool noAutoRename = false, resume = false, originOnly = true;
  Start([&] {
    idle = View();
    StartDownload("https://127.0.0.1/files/a.zip", "update.zip");
    running = View();
    counts = engine_->Counts();
    url = TaskParams->Url();
    fileName = TaskParams->FileName();
    savePath = TaskParams->SavePath();
    referer = TaskParams->Referer();
    cookies = TaskParams->Cookies();
    noAutoRename = TaskParams->NoAutoRename();
    resume = TaskParams->Resume();
    originOnly = TaskParams->OriginOnly();
    // The engine must be handed the address of the global parameter block itself, not another
    // block holding the same values.
    EXPECT_EQ(counts.lastParams, reinterpret_cast<const void*>(TaskParams->Address()));
    EXPECT_NE(TaskInfo->Address(), 0u);
  });

  // Before any start, the download display is hidden and the timer is off, shown by a period of 0.
  EXPECT_FALSE(idle.barShown || idle.percentShown || idle.statusShown || idle.startDisabled);
  EXPECT_EQ(idle.timerPeriod, 0);
  EXPECT_TRUE(running.barShown && running.percentShown && running.statusShown);
  EXPECT_TRUE(running.startDisabled);
  // While a download runs, the window polls the engine once every 1000 ms.
  EXPECT_EQ(running.timerPeriod, 1000);
  // The labels keep their captions until the first tick.
  EXPECT_EQ(running.percent, "获取数据中...");
  EXPECT_EQ(running.status, "");

  EXPECT_EQ(counts.inits, 1);
  EXPECT_EQ(counts.creates, 1);
  EXPECT_EQ(counts.starts, 1);
  EXPECT_EQ(counts.lastStartedId, 1);
  EXPECT_EQ(url, "https://127.0.0.1/files/a.zip");
  EXPECT_EQ(fileName, "update.zip");
  EXPECT_EQ(savePath, run_.Text());
  EXPECT_TRUE(referer.empty() && cookies.empty());
  // The task is set not to rename on a clash and to resume, without keeping to the origin only.
  EXPECT_TRUE(noAutoRename);
  EXPECT_TRUE(resume);
  EXPECT_FALSE(originOnly);
}

TEST_F(DownloadStartTest, ASecondStartLeavesTwoTasksAndFollowsOnlyTheSecond) {
  FakeEngineCounts counts;
  std::int32_t followed = 0;
  text::Text url;
  Start([&] {
    StartDownload("https://127.0.0.1/files/a.zip", "update.zip");
    StartDownload("https://127.0.0.1/files/b.zip", "update.zip");
    followed = CurrentTaskId;
    url = TaskParams->Url();
    Tick();
    counts = engine_->Counts();
  });
  // Each start initialises the engine again and creates a new task, with neither task cancelled.
  EXPECT_EQ(counts.inits, 2);
  EXPECT_EQ(counts.creates, 2);
  EXPECT_EQ(counts.starts, 2);
  EXPECT_EQ(followed, 2);
  EXPECT_EQ(url, "https://127.0.0.1/files/b.zip");
  // The single tick queries only the task that CurrentTaskId now holds, id 2.
  EXPECT_EQ(counts.queries, 1);
  EXPECT_EQ(counts.lastQueriedId, 2);
}

TEST_F(DownloadStartTest, ATaskTheEngineRefusesShowsTheFailureAtOnce) {
  // The fake engine answers task creation with 0, which the window must treat as a refusal.
  engine_->AnswerCreate(0);
  WindowView view;
  // This starts true, so the false checked below can only come from Tick itself.
  bool ticked = true;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    view = View();
    ticked = Tick();
  });
  EXPECT_FALSE(ticked);
  EXPECT_EQ(engine_->Counts().starts, 0);
  EXPECT_EQ(view.status, " 下载失败：无法创建下载任务");
  EXPECT_EQ(view.title, "下载失败");
  EXPECT_FALSE(view.startDisabled);
}

}  // namespace
