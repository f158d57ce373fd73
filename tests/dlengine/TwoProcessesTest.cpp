// Two processes that download into one folder under one name, as two updaters started one
// after the other do: the partial file is the first task's alone until it names it final, and
// the second gets "target busy" (13) meanwhile; what is named final is always one whole body.
// Each case runs on a file system with locks and on one without (the testing library's
// XLDL_NO_FILE_LOCKS), where the tasks hold the file by their claims.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/HandleOwners.h"
#include "platform/dlengine/XlDownload.h"
#include "tests/dlengine/EngineFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Processes.h"

namespace {

using Request = LoopbackServer::Request;

struct Locks {
  const char* what;
  bool available;
};

class TwoProcessesTest : public EngineDownloadTest, public ::testing::WithParamInterface<Locks> {
 protected:
  // A process of its own that downloads `url` as "update.zip" into the run directory.
  class Download {
   public:
    Download(const std::string& dir, const std::string& url, bool locks, const TempDirectory& out)
        : output_(out.Text() + "/" + std::to_string(++count_)) {
      OwnedFd file(open(output_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      std::vector<std::pair<std::string, std::string>> variables;
      if (!locks) variables.emplace_back("XLDL_NO_FILE_LOCKS", "1");
      pid_ = StartChild({DOWNLOAD_CHILD_PATH, dir, url, "update.zip"}, {},
                        EnvironmentWith(variables), file.Get(), STDERR_FILENO);
    }
    ~Download() {
      if (pid_ > 0 && !ended_) EndProcess(pid_);
    }
    // The final state and failure code the process printed, "" when it did not end.
    std::string Outcome() {
      std::optional<int> code = WaitForExit(pid_);
      ended_ = code.has_value();
      if (code != 0) return {};
      std::string text = ReadFile(output_);
      return text.empty() ? text : text.substr(0, text.size() - 1);
    }
    void Kill() {
      EndProcess(pid_);
      ended_ = true;
    }

   private:
    static inline std::atomic<int> count_{0};
    std::string output_;
    pid_t pid_ = -1;
    bool ended_ = false;
  };

  std::int64_t PartialSize() const {
    struct stat partial {};
    return stat(Path("update.zip.xltd").c_str(), &partial) == 0 ? partial.st_size : -1;
  }

  // Every name in the run directory but the engine library's.
  std::vector<std::string> Left() const {
    std::vector<std::string> names = EntryNames(Dir());
    std::erase(names, "xldl.dll");
    return names;
  }

  TempDirectory outputs_;
};

// The first download stalls with part of its body on disk; a second one of another address
// then asks for the same name and is refused, and the first completes with its own body.
TEST_P(TwoProcessesTest, TheSecondIsRefusedWhileTheFirstWrites) {
  const bool locks = GetParam().available;
  const std::string first = PatternBytes(1024 * 1024, 21);
  const std::string second = PatternBytes(64 * 1024, 22);
  const LoopbackServer::Handler stalling =
      LoopbackServer::FileStallingOnce(first, "\"v1\"", 100 * 1024);
  LoopbackServer server([&](const Request& request) {
    if (request.path == "/second") return LoopbackServer::ServeFile(request, second, "\"v2\"");
    return stalling(request);
  });
  Download a(Dir(), server.Url("/first"), locks, outputs_);
  ASSERT_TRUE(WaitUntil([&] { return PartialSize() >= 100 * 1024; }));
  const std::vector<std::string> held = Left();
  EXPECT_EQ(std::count_if(held.begin(), held.end(),
                          [](const std::string& name) { return name.ends_with(".own"); }),
            locks ? 0 : 1)
      << "a claim beside the file where there are no locks: " << ::testing::PrintToString(held);
  Download b(Dir(), server.Url("/second"), locks, outputs_);
  EXPECT_EQ(b.Outcome(), "1 13") << "the second task's state and failure code";
  server.ReleaseStalls();
  EXPECT_EQ(a.Outcome(), "4 0") << "the first task's state and failure code";
  EXPECT_TRUE(ReadFile(Path("update.zip")) == first) << "update.zip is not the first body whole";
  EXPECT_EQ(Left(), std::vector<std::string>{"update.zip"});
}

// Started at the same moment, round after round: each task gets its own body whole or is
// refused, one of them always goes on, and what is named final is one task's body whole. Without
// locks the two claims, made at the same moment, step back and try again.
TEST_P(TwoProcessesTest, StartedAtOnceNeitherMixesTheOther) {
  const bool locks = GetParam().available;
  const std::string bodies[] = {PatternBytes(2 * 1024 * 1024, 24),
                                PatternBytes(2 * 1024 * 1024, 25)};
  LoopbackServer server([&](const Request& request) {
    const bool first = request.path == "/0";
    return LoopbackServer::ServeFile(request, bodies[first ? 0 : 1], first ? "\"v0\"" : "\"v1\"");
  });
  for (int round = 0; round < 5; ++round) {
    Download a(Dir(), server.Url("/0"), locks, outputs_);
    Download b(Dir(), server.Url("/1"), locks, outputs_);
    const std::string outcomes[] = {a.Outcome(), b.Outcome()};
    bool anyComplete = false;
    bool finalIsAComplete = false;  // update.zip is the body of a task that completed
    const std::string final = ReadFile(Path("update.zip"));
    for (int task = 0; task < 2; ++task) {
      EXPECT_TRUE(outcomes[task] == "4 0" || outcomes[task] == "1 13")
          << "round " << round << " task " << task << ": " << outcomes[task];
      if (outcomes[task] != "4 0") continue;
      anyComplete = true;
      finalIsAComplete = finalIsAComplete || final == bodies[task];
    }
    EXPECT_TRUE(anyComplete) << "round " << round << ": both refused";
    EXPECT_TRUE(finalIsAComplete) << "round " << round << ": update.zip is no body whole";
    EXPECT_EQ(Left(), std::vector<std::string>{"update.zip"}) << "round " << round;
    std::filesystem::remove(Path("update.zip"));
  }
}

// A writer killed on the way leaves its partial file to the next process, which resumes it.
TEST_P(TwoProcessesTest, AKilledWritersFileGoesToTheNext) {
  const bool locks = GetParam().available;
  const std::string content = PatternBytes(1024 * 1024, 23);
  LoopbackServer server(LoopbackServer::FileStallingOnce(content, "\"v1\"", 100 * 1024));
  Download a(Dir(), server.Url("/f"), locks, outputs_);
  ASSERT_TRUE(WaitUntil([&] { return PartialSize() >= 100 * 1024; }));
  a.Kill();
  Download b(Dir(), server.Url("/f"), locks, outputs_);
  EXPECT_EQ(b.Outcome(), "4 0");
  server.ReleaseStalls();
  EXPECT_TRUE(ReadFile(Path("update.zip")) == content);
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].Header("range"), "bytes=102400-");
  EXPECT_EQ(Left(), std::vector<std::string>{"update.zip"});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, TwoProcessesTest,
                         ::testing::Values(Locks{"locks", true}, Locks{"no locks", false}),
                         [](const auto& test) {
                           return test.param.available ? "Locks" : "NoLocks";
                         });

}  // namespace
