// The progress timer against the fake engine: the texts the window shows for the engine's
// fields, when the timer stops, and what a failed task or a failed query shows.

#include <limits>

#include "DownloadTickTest.h"
#include "app/ProgressTimer.h"
#include "platform/text/Text.h"

namespace {

using ProgressTimerTest = DownloadTickTest;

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

TEST_F(ProgressTimerTest, EachTickShowsSizesTimeSpeedAndPercent) {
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
  for (const Case& c : cases) engine_->Script(c.step);

  std::vector<WindowView> views;
  Start([&] {
    StartArchive();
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
    EXPECT_EQ(view.title, text::Text("已下载") + cases[i].percent);
    EXPECT_EQ(view.bar, cases[i].bar);
    EXPECT_EQ(view.timerPeriod, 1000);
    EXPECT_TRUE(view.statusShown && view.percentShown && view.barShown && view.startDisabled);
  }
}

TEST_F(ProgressTimerTest, StoppedBeforeTheEndStopsTheTimerAndKeepsTheDisplay) {
  CountSwaps();
  engine_->Script(Step(3, 1048576, 524288, 0.5f, 1024));
  engine_->Script(Step(2, 1048576, 524288, 0.5f, 0));
  const auto [before, after, tickedAfter] = RunTwoTicks();
  EXPECT_EQ(before.status, " 已下载：0.50MB/1.00MB 剩余：00:08:34 速度：1KB/S");
  EXPECT_FALSE(tickedAfter);
  EXPECT_EQ(after.timerPeriod, 0);
  EXPECT_EQ(after.percent, "50.0%");
  EXPECT_EQ(after.title, "已下载50.0%");
  EXPECT_EQ(after.bar, 50);
  EXPECT_TRUE(after.startDisabled);
  EXPECT_EQ(swaps_, 0);
}

TEST_F(ProgressTimerTest, AFailedDownloadSaysWhyAndLetsTheUserPressAgain) {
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
      StartArchive();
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
  EXPECT_EQ(swaps_, 0);
}

TEST_F(ProgressTimerTest, AFailedQueryChangesNothingAndTheTimerKeepsTicking) {
  FakeEngineStep failed;
  failed.answer = 0;
  engine_->Script(failed);
  WindowView before, after;
  int ticks = 0;
  Start([&] {
    StartArchive();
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
