// Holding a partial file against other tasks: by a lock where the file system has locks, and
// by claims with writer marks where it has none (NFS without a lock manager, played through
// the testing library's fake of flock). A claim whose writer has ended is cleared; one of a
// writer that may still be at work, or one that cannot be read, keeps the file held.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/WriterMark.h"
#include "platform/dlengine/PrivateFile.h"
#include "platform/win32/FileCallFaultsTesting.h"
#include "tests/support/Files.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDirectory.h"

namespace {

class PartialFileHoldTest : public testing::Test {
 protected:
  void TearDown() override {
    ResetFileCallFailuresForTesting();
    EndProcess(live_);
  }
  std::string Partial() const { return dir_.Text() + "/update.zip.xltd"; }

  TempDirectory dir_;
  // A process that runs through the test, whose mark is a writer at work.
  pid_t live_ = StartChild({"sleep", "60"}, {}, EnvironmentWith({}));
};

TEST_F(PartialFileHoldTest, ALockHoldsTheFileUntilReleased) {
  xldl::PartialFileHold first;
  ASSERT_EQ(first.Take(Partial()), 0);
  xldl::PartialFileHold second;
  EXPECT_EQ(second.Take(Partial()), -EBUSY);
  first.Release();
  EXPECT_EQ(second.Take(Partial()), 0);
  EXPECT_EQ(EntryNames(dir_.Path()), std::vector<std::string>{"update.zip.xltd"}) << "no claim";
}

struct ClaimCase {
  const char* what;
  // The claim found beside the partial file: its name after "update.zip.xltd", or empty.
  // The marks of a writer at work and of one that has ended are given.
  std::string (*planted)(const std::string& live, const std::string& ended);
  int answer;
  bool plantedStays;
};

class ClaimTest : public PartialFileHoldTest, public testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimTest, WithoutLocksTheClaimsDecide) {
  const ClaimCase& c = GetParam();
  FailFileCallsForTesting(FileCall::Flock, ENOLCK);
  // A writer's mark taken while it ran, then the writer ended.
  const pid_t writer = StartChild({"sleep", "60"}, {}, EnvironmentWith({}));
  const std::string ended = WriterMarkOf(writer);
  EndProcess(writer);
  ASSERT_FALSE(ended.empty());
  const std::string planted = c.planted(WriterMarkOf(live_), ended);
  if (!planted.empty()) WriteFile(Partial() + planted, "");

  xldl::PartialFileHold hold;
  EXPECT_EQ(hold.Take(Partial()), c.answer) << c.what;
  std::vector<std::string> expected{"update.zip.xltd"};
  if (c.plantedStays && !planted.empty()) expected.push_back("update.zip.xltd" + planted);
  if (c.answer == 0) expected.push_back("update.zip.xltd." + OwnWriterMark() + ".own");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(EntryNames(dir_.Path()), expected) << c.what;
  hold.Release();
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [](const std::string& name) {
                                  return name.find(OwnWriterMark()) != std::string::npos;
                                }),
                 expected.end());
  EXPECT_EQ(EntryNames(dir_.Path()), expected) << c.what << ": the claim goes with the hold";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimTest,
    testing::Values(
        ClaimCase{"no other claim",
                  [](const std::string&, const std::string&) { return std::string(); }, 0, false},
        ClaimCase{"a writer at work",
                  [](const std::string& live, const std::string&) { return "." + live + ".own"; },
                  -EBUSY, true},
        ClaimCase{"a writer that has ended",
                  [](const std::string&, const std::string& ended) { return "." + ended + ".own"; },
                  0, false},
        ClaimCase{"a claim that names no writer",
                  [](const std::string&, const std::string&) { return std::string(".own"); },
                  -EBUSY, true},
        ClaimCase{"a claim of a longer name",
                  [](const std::string& live, const std::string&) {
                    return ".zip.xltd." + live + ".own";
                  },
                  0, true}),
    [](const auto& test) {
      std::string name = test.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
