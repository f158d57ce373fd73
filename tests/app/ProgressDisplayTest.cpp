// The progress timer against the fake engine: the texts the window shows for the engine's
// fields, when the timer stops, and when the completion display and its checks run.

#include <filesystem>
#include <limits>

#include "UpdaterWindow.h"
#include "app/DownloadStart.h"
#include "app/ProgressDisplay.h"
#include "app/SelfUpdate.h"
#include "platform/frame/Text.h"

namespace {

class ProgressDisplayTest : public UpdaterWindowTest {
 protected:
  // Counts the completion block's runs by the self-update check it ends with.
  void CountCompletions() {
    WriteFile(run_.Path() / "update(1).exe", "new");
    SetBatchRunnerForTesting([this](const frame::Text&) {
      ++completions_;
      return true;
    });
  }

  int completions_ = 0;
};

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
  for (const Case& c : cases) engine_->Script(c.step);

  std::vector<WindowView> views;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      Tick();
      views.push_back(View());
    }
  });

  ASSERT_EQ(views.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const WindowView& view = views[i];
    EXPECT_EQ(view.status, cases[i].status);
    EXPECT_EQ(view.percent, cases[i].percent);
    EXPECT_EQ(view.title, frame::Text("已下载") + cases[i].percent);
    EXPECT_EQ(view.bar, cases[i].bar);
    EXPECT_EQ(view.timerPeriod, 1000);
    EXPECT_TRUE(view.statusShown && view.percentShown && view.barShown && view.startDisabled);
  }
}

TEST_F(ProgressDisplayTest, CompleteInTheTickThatReachesTheEndRunsTheBlockOnce) {
  CountCompletions();
  engine_->Script(Step(3, 2000, 1000, 0.5f, 1000));
  engine_->Script(Step(4, 2000, 2000, 1.0f, 1000));
  WindowView done;
  bool tickedAfter = true;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    Tick();
    Tick();
    done = View();
    tickedAfter = Tick();
  });
  EXPECT_EQ(completions_, 1);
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

TEST_F(ProgressDisplayTest, TheEndReachedWhileStillDownloadingCompletesOnEveryTick) {
  CountCompletions();
  engine_->Script(Step(3, 100, 100, 1.0f, 0));
  engine_->Script(Step(3, 100, 100, 1.0f, 0));
  engine_->Script(Step(4, 100, 100, 1.0f, 0));
  std::vector<int> completionsAfterTick;
  std::vector<std::int64_t> periodAfterTick;
  Start([&] {
    StartDownload("https://127.0.0.1/a.zip", "update.zip");
    while (Tick()) {
      completionsAfterTick.push_back(completions_);
      periodAfterTick.push_back(View().timerPeriod);
    }
  });
  EXPECT_EQ(completionsAfterTick, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(periodAfterTick, (std::vector<std::int64_t>{1000, 1000, 0}));
}

TEST_F(ProgressDisplayTest, AnEndStateBeforeTheEndStopsTheTimerAndKeepsTheDisplay) {
  CountCompletions();
  const std::int32_t states[] = {1, 2};
  for (std::int32_t state : states) {
    engine_->Script(Step(3, 1048576, 524288, 0.5f, 1024));
    engine_->Script(Step(state, 1048576, 524288, 0.5f, 0));
  }
  struct Seen {
    WindowView before, after;
    bool tickedAfter = true;
  };
  std::vector<Seen> seen;
  Start([&] {
    for (std::size_t i = 0; i < std::size(states); ++i) {
      Seen one;
      StartDownload("https://127.0.0.1/a.zip", "update.zip");
      Tick();
      one.before = View();
      Tick();
      one.after = View();
      one.tickedAfter = Tick();
      seen.push_back(one);
    }
  });
  ASSERT_EQ(seen.size(), std::size(states));
  for (std::size_t i = 0; i < std::size(states); ++i) {
    SCOPED_TRACE(states[i]);
    EXPECT_EQ(seen[i].before.status, " 已下载：0.50MB/1.00MB 剩余：00:08:34 速度：1KB/S");
    EXPECT_FALSE(seen[i].tickedAfter);
    EXPECT_EQ(seen[i].after.timerPeriod, 0);
    EXPECT_EQ(seen[i].after.percent, "50.0%");
    EXPECT_EQ(seen[i].after.title, "已下载50.0%");
    EXPECT_EQ(seen[i].after.bar, 50);
    EXPECT_TRUE(seen[i].after.startDisabled);
    EXPECT_TRUE(seen[i].after.statusShown);
  }
  EXPECT_EQ(completions_, 0);
}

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
