// The progress timer against the fake engine: the texts the window shows for the engine's
// fields, when the timer stops, and when the completion display and its checks run.

#include <filesystem>
#include <limits>

#include "UpdaterWindow.h"
#include "app/DownloadStart.h"
#include "app/ProgressDisplay.h"
#include "app/SelfUpdate.h"
#include "app/SelfUpdateTesting.h"
#include "platform/text/Text.h"

namespace {

// Fixture for the progress timer tests: adds a counter of self-update swaps to the updater window
// fixture, and the tests drive the fake engine through `engine_`.
class ProgressDisplayTest : public UpdaterWindowTest {
 protected:
  // Counts the swaps of the self-update check that ends the completion block, with a new
  // copy that is a program of this machine.
  void CountSwaps() {
    // `/bin/true` is a real program of this machine, so the self-update check takes the copy as
    // whole. With default options, `copy_file` throws if the target already exists, so each test
    // calls `CountSwaps` at most once.
    std::filesystem::copy_file("/bin/true", run_.Path() / "update(1).exe");
    // The runner stands in for launching the batch file. Each call counts as one swap, and
    // returning true reports the launch as started.
    SetBatchRunnerForTesting([this](const frame::Text&) {
      ++swaps_;
      return true;
    });
  }

  // Stays 0 in every test that never reaches the completion block, which the stop and failure
  // tests check.
  int swaps_ = 0;
};

// Fills only the five display fields. `failCode` and `answer` keep the defaults of
// `FakeEngineStep` unless a test sets them afterwards.
FakeEngineStep Step(std::int32_t state, std::int64_t total, std::int64_t downloaded, float progress,
                    std::int32_t speed) {
  FakeEngineStep step;
  step.state = state;
  step.totalSize = total;
  step.downloaded = downloaded;
  step.progress = progress;
  step.speed = speed;
  return step;
}

TEST(FormatDurationTest, HoursMinutesAndSecondsOfTwoDigitsAtLeast) {
  struct Case {
    std::int32_t seconds;
    const char* text;
  };
  // Hours wrap at 60, as the cases show. 216000 s is 60 h and shows 00:00:00, and 219600 s is 61 h
  // and shows 01:00:00.
  for (const Case& c : {Case{0, "00:00:00"}, Case{7, "00:00:07"}, Case{61, "00:01:01"},
                        Case{3600, "01:00:00"}, Case{90061, "25:01:01"}, Case{215999, "59:59:59"},
                        Case{216000, "00:00:00"}, Case{219600, "01:00:00"},
                        // A negative count shows as no time left.
                        Case{-1, "00:00:00"}, Case{-49, "00:00:00"},
                        Case{std::numeric_limits<std::int32_t>::min(), "00:00:00"}}) {
    EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
  }
}

TEST_F(ProgressDisplayTest, EachTickShowsSizesTimeSpeedAndPercent) {
  struct Case {
    FakeEngineStep step;
    const char* status;
    const char* percent;
    std::int64_t bar;
  };
  // The expected clocks fit (total − downloaded) / speed + 2 s, with 00:00:00 at speed 0. For
  // example, (10485760 − 5242880) / 1048576 = 5 s shows as 00:00:07. The bar truncates while the
  // percent rounds: 0.99995 shows 100.0% but the bar is 99. A size a byte short of 1 GB stays in
  // MB and rounds up to 1024.00MB.
  const Case cases[] = {
      {Step(3, 0, 0, 0, 0), " 已下载：0.00MB/0.00MB 剩余：00:00:00 速度：0KB/S", "0.0%", 0},
      {Step(3, 10485760, 5242880, 0.5f, 1048576),
       " 已下载：5.00MB/10.00MB 剩余：00:00:07 速度：1MB/S", "50.0%", 50},
      // Speeds, KB/S up to 1023 and MB/S with as many decimals as they need from 1 MB/S.
      {Step(3, 0, 0, 0, 1023), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：0KB/S", "0.0%", 0},
      {Step(3, 0, 0, 0, 153600), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：150KB/S", "0.0%", 0},
      {Step(3, 0, 0, 0, 1048575), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：1023KB/S", "0.0%",
       0},
      {Step(3, 0, 0, 0, 1300000), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：1.24MB/S", "0.0%",
       0},
      {Step(3, 0, 0, 0, 1572864), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：1.5MB/S", "0.0%", 0},
      {Step(3, 0, 0, 0, 5000000), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：4.77MB/S", "0.0%",
       0},
      // The megabytes are narrowed to single precision before the rounding: 16.1249990 becomes
      // 16.125, where double precision would show 16.12.
      {Step(3, 0, 0, 0, 16908287), " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：16.13MB/S", "0.0%",
       0},
      // Sizes, always two decimals, GB from exactly 1073741824 bytes.
      {Step(3, 12345678, 5243, 0.001f, 0), " 已下载：0.01MB/11.77MB 剩余：00:00:00 速度：0KB/S",
       "0.1%", 0},
      {Step(3, 1073741824, 1073741823, 0.456f, 0),
       " 已下载：1024.00MB/1.00GB 剩余：00:00:00 速度：0KB/S", "45.6%", 45},
      {Step(3, 1610612736, 0, 0.99995f, 0), " 已下载：0.00MB/1.50GB 剩余：00:00:00 速度：0KB/S",
       "100.0%", 99},
      // More downloaded than the total: no time left rather than a negative clock.
      {Step(3, 0, 1048576, 0, 1024), " 已下载：1.00MB/0.00MB 剩余：00:00:00 速度：1KB/S", "0.0%",
       0},
      // A count of seconds past the 32-bit range that comes out negative.
      {Step(3, 3000000000, 0, 0, 1), " 已下载：0.00MB/2.79GB 剩余：00:00:00 速度：0KB/S", "0.0%",
       0},
  };
  // Every step is scripted before the window starts. The check below pairs `views[i]` with
  // `cases[i]`, so it relies on each `Tick` consuming the next step in order.
  for (const Case& c : cases) engine_->Script(c.step);

  std::vector<WindowView> views;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      Tick();
      views.push_back(View());
    }
  });

  // Guards the indexing below if the callback stopped early.
  ASSERT_EQ(views.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const WindowView& view = views[i];
    EXPECT_EQ(view.status, cases[i].status);
    EXPECT_EQ(view.percent, cases[i].percent);
    // The title is the fixed prefix followed by the same percent text as the label.
    EXPECT_EQ(view.title, frame::Text("已下载") + cases[i].percent);
    EXPECT_EQ(view.bar, cases[i].bar);
    // A period of 1000 means the timer is still running. The tests that stop it expect 0.
    EXPECT_EQ(view.timerPeriod, 1000);
    EXPECT_TRUE(view.statusShown && view.percentShown && view.barShown && view.startDisabled);
  }
}

// The second step ends the download. The completion block must run within that same tick, and
// exactly once, even though `Tick` is called again afterwards.
TEST_F(ProgressDisplayTest, CompleteInTheTickThatReachesTheEndRunsTheBlockOnce) {
  CountSwaps();
  engine_->Script(Step(3, 2000, 1000, 0.5f, 1000));
  engine_->Script(Step(4, 2000, 2000, 1.0f, 1000));
  WindowView half, done;
  bool tickedAfter = true;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    Tick();
    half = View();
    Tick();
    done = View();
    // `Tick` reports false once the timer has been stopped, which is how every test here sees the
    // stop.
    tickedAfter = Tick();
  });
  EXPECT_EQ(half.title, "已下载50.0%");
  EXPECT_EQ(swaps_, 1);
  EXPECT_FALSE(tickedAfter);
  EXPECT_EQ(done.timerPeriod, 0);
  EXPECT_EQ(done.title, "下载完成");
  EXPECT_EQ(done.percent, "下载完成");
  // The status label is hidden but keeps a text, and the bar reads 0 after completion.
  EXPECT_FALSE(done.statusShown);
  EXPECT_EQ(done.status, " 已下载：0.00MB/0.00MB 剩余：00:00:02 速度：0KB/S");
  EXPECT_TRUE(done.percentShown && done.barShown);
  EXPECT_EQ(done.bar, 0);
  EXPECT_FALSE(done.startDisabled);
}

// The first two steps already report every byte with progress 1.0, yet they differ from the last
// step's state. The title says complete on each tick, but the timer keeps its 1000 period until
// the last step.
TEST_F(ProgressDisplayTest, TheEndReachedWhileStillDownloadingCompletesOnEveryTick) {
  CountSwaps();
  engine_->Script(Step(3, 100, 100, 1.0f, 0));
  engine_->Script(Step(3, 100, 100, 1.0f, 0));
  engine_->Script(Step(4, 100, 100, 1.0f, 0));
  std::vector<frame::Text> titleAfterTick;
  std::vector<int> swapsAfterTick;
  std::vector<std::int64_t> periodAfterTick;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    // The loop ends on the first tick after the timer stops, so it records exactly one entry per
    // scripted step.
    while (Tick()) {
      titleAfterTick.push_back(View().title);
      swapsAfterTick.push_back(swaps_);
      periodAfterTick.push_back(View().timerPeriod);
    }
  });
  EXPECT_EQ(titleAfterTick, (std::vector<frame::Text>(3, "下载完成")));
  // The new copy is swapped in only once the engine has reported the download complete.
  EXPECT_EQ(swapsAfterTick, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(periodAfterTick, (std::vector<std::int64_t>{1000, 1000, 0}));
}

// The second step's state ends the download before the end. Only the timer stops: percent, title
// and bar keep their last values, and the start button stays disabled.
TEST_F(ProgressDisplayTest, StoppedBeforeTheEndStopsTheTimerAndKeepsTheDisplay) {
  CountSwaps();
  engine_->Script(Step(3, 1048576, 524288, 0.5f, 1024));
  engine_->Script(Step(2, 1048576, 524288, 0.5f, 0));
  WindowView before, after;
  bool tickedAfter = true;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    Tick();
    before = View();
    Tick();
    after = View();
    tickedAfter = Tick();
  });
  // The clock fits the formula above: 524288 bytes left at 1024 B/s is 512 s, plus 2 gives 514 s,
  // shown as 00:08:34.
  EXPECT_EQ(before.status, " 已下载：0.50MB/1.00MB 剩余：00:08:34 速度：1KB/S");
  EXPECT_FALSE(tickedAfter);
  EXPECT_EQ(after.timerPeriod, 0);
  EXPECT_EQ(after.percent, "50.0%");
  EXPECT_EQ(after.title, "已下载50.0%");
  EXPECT_EQ(after.bar, 50);
  EXPECT_TRUE(after.startDisabled);
  EXPECT_EQ(swaps_, 0);
}

TEST_F(ProgressDisplayTest, AFailedDownloadSaysWhyAndLetsTheUserPressAgain) {
  CountSwaps();
  struct Case {
    std::int32_t failCode;
    float progress;
    const char* status;
  };
  const Case cases[] = {
      {8, 0.391f, " 下载失败：连接中断"},
      {7, 0, " 下载失败：无法连接服务器"},
      {9, 0.672f, " 下载失败：连接超时"},
      {6, 0.06f, " 下载失败：磁盘空间不足"},
      {2, 0, " 下载失败：下载地址无效"},
      {10404, 0, " 下载失败：服务器返回错误404"},
      {13, 0, " 下载失败：另一个下载正在写入同一文件"},
      // A failure the engine gives no reason for; also at the end of the file.
      {0, 1.0f, " 下载失败"},
  };
  // Each case queues one ordinary step and one failing step. The failing step's progress differs
  // from case to case, and the expected text depends only on `failCode`.
  for (const Case& c : cases) {
    engine_->Script(Step(3, 1000, 0, 0, 0));
    FakeEngineStep failed = Step(1, 1000, 0, c.progress, 0);
    failed.failCode = c.failCode;
    engine_->Script(failed);
  }
  std::vector<WindowView> views;
  std::vector<bool> tickedAfter;
  Start([&] {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // A fresh download after each failure works because the failure re-enables the start button.
      // The third `Tick` must then report that the timer stopped.
      StartDownload("https://127.0.0.1/a.zip", "update.zip");
      Tick();
      Tick();
      views.push_back(View());
      tickedAfter.push_back(Tick());
    }
  });
  ASSERT_EQ(views.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].failCode);
    EXPECT_FALSE(tickedAfter[i]);
    EXPECT_EQ(views[i].timerPeriod, 0);
    EXPECT_EQ(views[i].status, cases[i].status);
    EXPECT_TRUE(views[i].statusShown);
    EXPECT_EQ(views[i].percent, "下载失败");
    EXPECT_EQ(views[i].title, "下载失败");
    EXPECT_FALSE(views[i].startDisabled);
  }
  // No failure case reaches the swap.
  EXPECT_EQ(swaps_, 0);
}

// The engine answers the task creation with 0. No start is ever issued, the failure shows before
// any tick, and the first `Tick` already reports a stopped timer.
TEST_F(ProgressDisplayTest, ATaskTheEngineRefusesShowsTheFailureAtOnce) {
  engine_->AnswerCreate(0);
  WindowView view;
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

// A complete download whose file is not an archive shows the install failure without any message
// box, keeps the file and stops the timer.
TEST_F(ProgressDisplayTest, AnArchiveThatCannotBeUnpackedSaysSoAndStays) {
  // An error page the server answered with status 200, saved as the archive.
  WriteFile(run_.Path() / "update.zip", "<html>502 Bad Gateway</html>\n");
  engine_->Script(Step(4, 30, 30, 1.0f, 0));
  WindowView view;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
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

// The only scripted step fails its query. Each of the five ticks still queries the engine and
// keeps the timer at 1000, while the window keeps its initial texts and bar.
TEST_F(ProgressDisplayTest, AFailedQueryChangesNothingAndTheTimerKeepsTicking) {
  FakeEngineStep failed;
  failed.answer = 0;
  engine_->Script(failed);
  WindowView before, after;
  int ticks = 0;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    before = View();
    for (int i = 0; i < 5; ++i) ticks += Tick() ? 1 : 0;
    after = View();
  });
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(engine_->Counts().queries, 5);
  EXPECT_EQ(after.title, "岚牌阁Varno数据更新 V2.0");
  EXPECT_EQ(after.percent, "获取数据中...");
  EXPECT_EQ(after.status, "");
  EXPECT_EQ(after.bar, before.bar);
  EXPECT_EQ(after.timerPeriod, 1000);
  EXPECT_TRUE(after.startDisabled);
}

}  // namespace
