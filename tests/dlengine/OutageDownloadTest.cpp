// The engine against servers that go away for a while, in the engine's real seconds: a link
// that drops is tried again after pauses of 1, 2, 4, 8 and 16 seconds, and a reconnect that is
// refused counts as one of those tries. The cases wait up to half a minute each, so they run
// side by side in one test; the pauses are read from the times the servers' requests arrived.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dlengine/XlDownload.h"
#include "tests/dlengine/EngineFixture.h"
#include "tests/support/LoopbackServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;
using Seconds = std::chrono::duration<double>;

const std::string& Content() {
  static const std::string content = PatternBytes(600 * 1024, 21);
  return content;
}

// One server and one task. The server breaks off its first answer after 200 KiB and closes
// its listening socket at that moment; it listens again `closedFor` later (never when empty).
// With `dropsEveryTime` every answer breaks off and the socket stays open. With
// `refusedFromTheStart` nothing listens when the task starts, for half a second.
struct Outage {
  Outage(const char* name, std::optional<Seconds> closed, bool dropsEvery = false,
         bool refusedAtStart = false)
      : what(name),
        closedFor(closed),
        dropsEveryTime(dropsEvery),
        refusedFromTheStart(refusedAtStart) {}

  const char* what;
  std::optional<Seconds> closedFor;
  bool dropsEveryTime;
  bool refusedFromTheStart;

  std::unique_ptr<LoopbackServer> server;
  std::atomic<LoopbackServer*> serving{nullptr};  // the server, as its own threads see it
  std::atomic<int> served{0};
  std::optional<Clock::time_point> closedAt;
  bool reopened = false;
  std::int32_t task = 0;
  std::unique_ptr<TaskInfoRecord> info;
  std::optional<Clock::time_point> endedAt;

  void StartServer() {
    server = std::make_unique<LoopbackServer>([this](const Request& request) {
      Reply reply = LoopbackServer::ServeFile(request, Content(), "\"v1\"");
      const bool first = served++ == 0;
      if (dropsEveryTime || first) reply.breakAfter = first ? 200 * 1024 : 0;
      if (first && !dropsEveryTime) serving.load()->StopListening();
      return reply;
    });
    serving = server.get();
    if (refusedFromTheStart) {
      server->StopListening();
      closedAt = Clock::now();
    }
  }

  // Called every few milliseconds by the test: listens again once the outage is over, and
  // notes when the task has ended.
  void Step(Clock::time_point now) {
    if (!closedAt && !dropsEveryTime) {
      const std::vector<Request> requests = server->Requests();
      if (!requests.empty()) closedAt = requests.front().arrived;
    }
    if (closedAt && closedFor && !reopened && now - *closedAt >= *closedFor) {
      server->ListenAgain();
      reopened = true;
    }
    if (!endedAt && EngineQueryTaskInfo(task, info->Address()) != 0) {
      const std::int32_t state = info->State();
      if (state == xldl::kStateFailed || state == xldl::kStateComplete) endedAt = now;
    }
  }

  // Seconds between the arrival of the first request and of each later one.
  std::vector<double> RequestTimes() const {
    std::vector<Request> requests = server->Requests();
    std::vector<double> times;
    for (const Request& request : requests) {
      times.push_back(Seconds(request.arrived - requests.front().arrived).count());
    }
    return times;
  }
};

using OutageTest = EngineDownloadTest;

TEST_F(OutageTest, ARefusedReconnectIsOneOfTheRetriesWithTheSamePauses) {
  Outage outages[] = {
      {"closed for 0.5 s", Seconds(0.5)},
      {"closed for 2.5 s", Seconds(2.5)},
      {"closed for 20 s", Seconds(20)},
      {"closed for good", std::nullopt},
      {"drops every time", std::nullopt, true},
      {"refused from the start", Seconds(0.5), false, true},
  };
  for (Outage& outage : outages) {
    outage.StartServer();
    outage.task = Start(outage.server->Url("/f"), std::string(outage.what) + ".zip");
    outage.info = std::make_unique<TaskInfoRecord>();
    outage.info->Build();
  }
  // Five retries take 31 seconds; a sixth would end only after 63.
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
  for (bool running = true; running && Clock::now() < giveUp;) {
    running = false;
    for (Outage& outage : outages) {
      outage.Step(Clock::now());
      running = running || !outage.endedAt;
    }
    usleep(5 * 1000);
  }

  auto expect = [&](Outage& outage, std::int32_t state, std::int32_t failCode,
                    const std::vector<double>& atLeast, const std::vector<double>& before) {
    SCOPED_TRACE(outage.what);
    ASSERT_TRUE(outage.endedAt) << "never ended";
    EXPECT_EQ(outage.info->State(), state) << "code " << outage.info->FailCode();
    EXPECT_EQ(outage.info->FailCode(), failCode);
    if (state == xldl::kStateComplete) {
      EXPECT_TRUE(ReadFile(Path(std::string(outage.what) + ".zip")) == Content()) << "not whole";
    }
    const std::vector<double> times = outage.RequestTimes();
    ASSERT_EQ(times.size(), atLeast.size()) << "requests that reached the server";
    for (std::size_t i = 1; i < times.size(); ++i) {
      EXPECT_GE(times[i], atLeast[i]) << "request " << i;
      EXPECT_LT(times[i], before[i]) << "request " << i;
    }
  };
  const double never = 1e9;
  // The first reconnect comes a second after the drop, the second two seconds later, ...
  expect(outages[0], xldl::kStateComplete, 0, {0, 1}, {0, 3});
  expect(outages[1], xldl::kStateComplete, 0, {0, 3}, {0, 7});
  expect(outages[2], xldl::kStateComplete, 0, {0, 31}, {0, never});
  expect(outages[4], xldl::kStateFailed, xldl::kFailConnectionLost, {0, 1, 3, 7, 15, 31},
         {0, 2, 5, 11, 23, 47});
  // ... and when the server never comes back, the last refusal is the task's failure.
  expect(outages[3], xldl::kStateFailed, xldl::kFailCannotConnect, {0}, {0});
  ASSERT_TRUE(outages[3].closedAt);
  EXPECT_GE(Seconds(*outages[3].endedAt - *outages[3].closedAt).count(), 31);
  // A server that refused the first connection is not tried again: it listened half a second
  // later and was never asked.
  expect(outages[5], xldl::kStateFailed, xldl::kFailCannotConnect, {}, {});
}

}  // namespace
