// The engine against servers and disks that misbehave: lengths that cannot be trusted, links
// that drop or stall, files that change on the server, entries planted at the temporary name,
// and names at the file system's limit. A file is reported complete only when it is whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/dlengine/XlDownload.h"
#include "platform/win32/CodePage.h"
#include "tests/dlengine/EngineFixture.h"
#include "tests/support/LoopbackServer.h"

namespace {

using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

// Sent as the only validator in one retry case; that case then expects this exact text back as the
// If-Range of the second request.
const std::string kLastModified = "Tue, 01 Jan 2030 00:00:00 GMT";

// Lists each request's Range header in arrival order, with "" where a request had none, so a whole
// retry sequence can be compared in one expectation.
std::vector<std::string> RangesAsked(const LoopbackServer& server) {
  std::vector<std::string> ranges;
  for (const Request& request : server.Requests()) ranges.push_back(request.Header("range"));
  return ranges;
}

// The first task is still writing when the second starts. A directory spelled with a trailing "/."
// must resolve to the same target, so the second task fails as busy instead of writing a second
// body into the same file.
TEST_F(EngineDownloadTest, TwoSpellingsOfOneDirectoryAreOneTarget) {
  const std::string content = PatternBytes(1024 * 1024, 7);
  // The server holds its answer after 100 KiB until ReleaseStalls, which keeps the first task
  // running while the second one is tried.
  LoopbackServer server(LoopbackServer::FileStallingOnce(content, "\"v1\"", 100 * 1024));
  std::int32_t first = Start(server.Url("/f"), "update.zip", true, Dir());
  WaitForBytes(first, 100 * 1024);
  std::int32_t second = Start(server.Url("/f"), "update.zip", true, Dir() + "/.");
  EXPECT_EQ(WaitForEnd(second), xldl::kStateFailed);
  EXPECT_EQ(info_.FailCode(), xldl::kFailTargetBusy);
  server.ReleaseStalls();
  ASSERT_EQ(WaitForEnd(first), xldl::kStateComplete) << info_.FailCode();
  EXPECT_TRUE(ReadFile(Path("update.zip")) == content) << "the file mixes two bodies";
}

// Each head line is written as "Name: value". chunkedBody chooses chunked framing for the body,
// and state and failCode are the outcome the engine must report.
struct LengthCase {
  const char* what;
  std::vector<std::string> headLines;
  bool chunkedBody;
  std::int32_t state;
  std::int32_t failCode;
};

class LengthTest : public EngineDownloadTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LengthTest, ALengthThatCannotBeTrustedIsABadResponse) {
  const LengthCase& c = GetParam();
  const std::string content = PatternBytes(1000, 8);
  // announceLength is off, so the only lengths the engine sees come from the case's own lines.
  LoopbackServer server([&](const Request&) {
    Reply reply;
    reply.announceLength = false;
    for (const std::string& line : c.headLines) {
      // The line is split at its first ": ", so a value may itself contain a colon, as in a list.
      std::size_t colon = line.find(": ");
      reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    reply.body = c.chunkedBody ? ChunkedBody(content) : content;
    return reply;
  });
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  ASSERT_EQ(WaitForEnd(id), c.state) << c.what << " code " << info_.FailCode();
  EXPECT_EQ(info_.FailCode(), c.failCode) << c.what;
  // A rejected length must leave nothing behind: no final file and no partial to resume later. It
  // must also cost exactly one request.
  if (c.state == xldl::kStateComplete) {
    EXPECT_TRUE(ReadFile(Path("update.zip")) == content) << c.what;
  } else {
    EXPECT_FALSE(Exists(Path("update.zip"))) << c.what;
    EXPECT_FALSE(Exists(Path("update.zip.xltd"))) << c.what << ": no partial file to resume";
    EXPECT_EQ(server.Requests().size(), 1u) << c.what << ": a bad response is not retried";
  }
}

// Twenty nines is beyond the largest 64-bit value of about 1.8e19, so a length that was read with
// wrapping or truncation would not be caught. In the last case the chunked framing decides the
// length and the stray Content-Length of 10 is ignored, so all 1000 bytes are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, LengthTest,
    ::testing::Values(LengthCase{"overflowing 64 bits",
                                 {"Content-Length: 99999999999999999999"},
                                 false,
                                 xldl::kStateFailed,
                                 xldl::kFailBadResponse},
                      LengthCase{"two that disagree",
                                 {"Content-Length: 1000", "Content-Length: 600"},
                                 false,
                                 xldl::kStateFailed,
                                 xldl::kFailBadResponse},
                      LengthCase{"a list that disagrees",
                                 {"Content-Length: 1000, 600"},
                                 false,
                                 xldl::kStateFailed,
                                 xldl::kFailBadResponse},
                      LengthCase{"two that agree",
                                 {"Content-Length: 1000", "Content-Length: 1000"},
                                 false,
                                 xldl::kStateComplete,
                                 0},
                      LengthCase{"chunked body with a stray length",
                                 {"Transfer-Encoding: chunked", "Content-Length: 10"},
                                 true,
                                 xldl::kStateComplete,
                                 0}));

// A head longer than the limits of the HTTP library or of the engine is an answer the engine
// cannot use, at once and without retries, whichever limit it meets first.
TEST_F(EngineDownloadTest, AnOverLongHeadIsABadResponseAtOnce) {
  // The first case pads 301 lines of 1024 bytes each. That is 308,224 bytes of values alone, just
  // over 300 KiB (307,200), before the header names are even counted.
  struct HeadCase {
    const char* what;
    std::size_t lines;
    std::size_t lineLength;
  };
  const HeadCase cases[] = {
      {"300 KiB in lines of 1 KiB", 301, 1024},
      {"2 MiB in lines of 1 KiB", 2048, 1024},
      {"one line of 200 KiB", 1, 200 * 1024},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server([&](const Request& request) {
      Reply reply = LoopbackServer::ServeFile(request, PatternBytes(1000, 9), "\"v1\"");
      for (std::size_t i = 0; i < c.lines; ++i) {
        reply.headers.emplace_back("X-Padding-" + std::to_string(i),
                                   std::string(c.lineLength, 'p'));
      }
      return reply;
    });
    // Including the line count gives each case its own file: update301.zip, update2048.zip and
    // update1.zip.
    const std::string name = "update" + std::to_string(c.lines) + ".zip";
    std::int32_t id = Start(server.Url("/f"), name);
    ASSERT_EQ(WaitForEnd(id), xldl::kStateFailed) << "code " << info_.FailCode();
    EXPECT_EQ(info_.FailCode(), xldl::kFailBadResponse);
    EXPECT_EQ(server.Requests().size(), 1u) << "an answer that cannot be used is not asked again";
    // A head that cannot be used fails before any partial file is created.
    EXPECT_FALSE(Exists(Path(name + ".xltd")));
  }
}

// The task's address is read as a redirect's Location is: one address gives one request
// however it reaches the engine, and one that cannot be read is a bad address.
TEST_F(EngineDownloadTest, AnAddressGivesOneRequestAsTaskAddressAndAsRedirect) {
  const std::string content = PatternBytes(1000, 10);
  // The handler captures this variable by reference and reads it when /moved is requested. Each
  // case must therefore set it before starting its tasks.
  std::string location;  // where /moved leads, in UTF-8 as servers send it
  LoopbackServer server([&](const Request& request) {
    if (request.path == "/moved") {
      Reply moved;
      moved.status = 302;
      moved.headers.emplace_back("Location", location);
      return moved;
    }
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  struct AddressCase {
    const char* what;
    std::string path;       // after the server's address, in the code page the program speaks
    std::string requested;  // the path the server is asked for; empty: a bad address
  };
  // The expectations are these. A raw blank is percent-encoded. An already encoded blank is not
  // encoded twice. Non-ASCII characters are taken from the program's code page and sent as
  // percent-encoded bytes. A control character makes the address unreadable.
  const AddressCase cases[] = {
      {"a blank", "/patch 1.zip", "/patch%201.zip"},
      {"an encoded blank", "/patch%201.zip", "/patch%201.zip"},
      {"Chinese characters", "/补丁 1.zip", "/%e8%a1%a5%e4%b8%81%201.zip"},
      {"a control character", "/patch\x01.zip", ""},
  };
  int task = 0;
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Servers send a redirect target as UTF-8, while the task address arrives in the program's
    // code page. Converting here lets both routes carry the same address.
    location = AnsiToUtf8(server.Url(c.path));
    // Each address is tried twice: once directly as the task address and once as the Location
    // reached through /moved.
    for (const std::string& address : {server.Url(c.path), server.Url("/moved")}) {
      // The unreadable address is tried only as a task address.
      if (c.requested.empty() && address == server.Url("/moved")) continue;
      // The request count is noted before the task starts, so the bad-address branch can show that
      // no request reached the server.
      const std::size_t before = server.Requests().size();
      // The counter runs across all cases, giving update1.zip to update7.zip: three good cases
      // tried two ways, plus one bad case tried once.
      const std::string name = "update" + std::to_string(++task) + ".zip";
      std::int32_t id = Start(address, name);
      if (c.requested.empty()) {
        ASSERT_EQ(WaitForEnd(id), xldl::kStateFailed);
        EXPECT_EQ(info_.FailCode(), xldl::kFailBadAddress);
        EXPECT_EQ(server.Requests().size(), before);
        continue;
      }
      ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << address << " code " << info_.FailCode();
      EXPECT_TRUE(ReadFile(Path(name)) == content);
      EXPECT_EQ(server.Requests().back().path, c.requested) << address;
    }
  }
}

struct RetryCase {
  const char* what;
  // Answers the n-th request of the task (from 0).
  std::function<Reply(int n, const Request&)> serve;
  std::int32_t failCode;            // 0: the task completes
  int expectedVersion;              // the content the file ends with: 1 = A, 2 = B
  std::vector<std::string> ranges;  // the Range header of each request, "" for none
  std::string ifRange;              // of the second request
};

// At 200 KiB, the break point is 204,800 bytes, so a resume must ask for "bytes=204800-".
const std::size_t kBreak = 200 * 1024;
const std::string kBreakRange = "bytes=" + std::to_string(kBreak) + "-";
// Two versions of one file, of the same size, so only the validators tell them apart.
const std::string& VersionA() {
  static const std::string a = PatternBytes(600 * 1024, 11);
  return a;
}
const std::string& VersionB() {
  static const std::string b = PatternBytes(600 * 1024, 12);
  return b;
}

// after = 0 appears only in the drops-every-time case. There, later answers add no bytes past
// kBreak, which is why every retry asks for the same range.
Reply Broken(Reply reply, std::size_t after = kBreak) {
  reply.breakAfter = after;
  return reply;
}

class RetryTest : public EngineDownloadTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, ADroppedLinkIsRetriedAndTheFileComesOutWhole) {
  const RetryCase& c = GetParam();
  // The handler may run on the server's own threads, so the request index is atomic. n counts
  // every request of the task, retries included.
  std::atomic<int> count{0};
  LoopbackServer server([&](const Request& request) { return c.serve(count++, request); });
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  std::int32_t state = WaitForEnd(id);
  // Stalls are released only after the task has ended, so in the stall case the engine itself has
  // to abandon the held answer.
  server.ReleaseStalls();
  if (c.failCode == 0) {
    ASSERT_EQ(state, xldl::kStateComplete) << c.what << " code " << info_.FailCode();
    const std::string& expected = c.expectedVersion == 1 ? VersionA() : VersionB();
    EXPECT_TRUE(ReadFile(Path("update.zip")) == expected) << c.what << ": not whole";
    EXPECT_EQ(info_.Progress(), 1.0f) << c.what;
    // The display sees the task downloading all the while, pauses included.
    statesSeen_.pop_back();
    EXPECT_EQ(std::count(statesSeen_.begin(), statesSeen_.end(), xldl::kStateFailed), 0) << c.what;
  } else {
    ASSERT_EQ(state, xldl::kStateFailed) << c.what;
    EXPECT_EQ(info_.FailCode(), c.failCode) << c.what;
    EXPECT_FALSE(Exists(Path("update.zip"))) << c.what;
  }
  std::vector<Request> requests = server.Requests();
  EXPECT_EQ(RangesAsked(server), c.ranges) << c.what;
  // Only the second request, the first retry, has an If-Range to check.
  if (requests.size() > 1) {
    EXPECT_EQ(requests[1].Header("if-range"), c.ifRange) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryTest,
    ::testing::Values(
        RetryCase{"drop, strong ETag: the rest is asked for",
                  [](int n, const Request& r) {
                    // A strong ETag can be used as If-Range, so the retry resumes at kBreak with
                    // "a".
                    Reply reply = LoopbackServer::ServeFile(r, VersionA(), "\"a\"");
                    return n == 0 ? Broken(reply) : reply;
                  },
                  0,
                  1,
                  {"", kBreakRange},
                  "\"a\""},
        RetryCase{"drop, Last-Modified alone: the rest is asked for",
                  [](int n, const Request& r) {
                    // The ETag argument is empty, so Last-Modified is the only validator the
                    // engine can send as If-Range.
                    Reply reply = LoopbackServer::ServeFile(r, VersionA(), "", true, kLastModified);
                    return n == 0 ? Broken(reply) : reply;
                  },
                  0,
                  1,
                  {"", kBreakRange},
                  kLastModified},
        RetryCase{"drop, weak ETag alone: from zero",
                  [](int n, const Request& r) {
                    // A weak ETag cannot be used as If-Range. The retry asks for the whole file
                    // again, with neither Range nor If-Range.
                    Reply reply = LoopbackServer::ServeFile(r, VersionA(), "W/\"a\"");
                    return n == 0 ? Broken(reply) : reply;
                  },
                  0,
                  1,
                  {"", ""},
                  ""},
        RetryCase{"drop, no validator, the file changes: from zero, not spliced",
                  [](int n, const Request& r) {
                    // Without a validator the engine cannot check that the tail belongs to the
                    // same file. It restarts, and the file ends as B whole rather than A's head
                    // joined to B's tail.
                    return n == 0 ? Broken(LoopbackServer::ServeFile(r, VersionA(), ""))
                                  : LoopbackServer::ServeFile(r, VersionB(), "");
                  },
                  0,
                  2,
                  {"", ""},
                  ""},
        RetryCase{"drop, the file changed, If-Range honoured: the new file whole",
                  [](int n, const Request& r) {
                    // The If-Range "a" does not match "b", so the server sends all of B, and the
                    // file ends as B.
                    return n == 0 ? Broken(LoopbackServer::ServeFile(r, VersionA(), "\"a\""))
                                  : LoopbackServer::ServeFile(r, VersionB(), "\"b\"");
                  },
                  0,
                  2,
                  {"", kBreakRange},
                  "\"a\""},
        RetryCase{"drop, the file changed, If-Range ignored: restarts from zero",
                  [](int n, const Request& r) {
                    // With If-Range stripped, the server answers the range from B. The engine must
                    // spot the changed ETag and ask a third time, this time from zero.
                    if (n == 0) return Broken(LoopbackServer::ServeFile(r, VersionA(), "\"a\""));
                    Request ignoring = r;
                    ignoring.headers.erase("if-range");
                    return LoopbackServer::ServeFile(ignoring, VersionB(), "\"b\"");
                  },
                  0,
                  2,
                  {"", kBreakRange, ""},
                  "\"a\""},
        RetryCase{"the file changes twice: a restart from zero happens once",
                  [](int n, const Request& r) {
                    // The ETag changes on every request, and every answer breaks at kBreak.
                    // Request 1's If-Range "0" does not match "1", so it brings the whole of B.
                    // Request 2 resumes B at kBreak but meets a third ETag. A second restart is
                    // refused, and the task fails as a bad response.
                    const std::string etag = "\"" + std::to_string(n) + "\"";
                    return Broken(
                        LoopbackServer::ServeFile(r, n % 2 ? VersionB() : VersionA(), etag));
                  },
                  xldl::kFailBadResponse,
                  0,
                  {"", kBreakRange, kBreakRange},
                  "\"0\""},
        RetryCase{"stall: the rest after the stall limit",
                  [](int n, const Request& r) {
                    // The link stays open after kBreak with no further bytes. The engine must give
                    // up on it after its stall limit and resume from kBreak.
                    Reply reply = LoopbackServer::ServeFile(r, VersionA(), "\"a\"");
                    if (n == 0) {
                      reply = Broken(reply);
                      reply.stallAtBreak = true;
                    }
                    return reply;
                  },
                  0,
                  1,
                  {"", kBreakRange},
                  "\"a\""},
        RetryCase{"drop, then an error status: no further retry",
                  [](int n, const Request& r) {
                    Reply reply = LoopbackServer::ServeFile(r, VersionA(), "\"a\"");
                    // Only the retry gets the 500. The failure code is the base plus the status,
                    // and the error status ends the retries.
                    if (n > 0) reply.status = 500;
                    return n == 0 ? Broken(reply) : reply;
                  },
                  xldl::kFailHttpStatusBase + 500,
                  0,
                  {"", kBreakRange},
                  "\"a\""},
        RetryCase{"an error status at once: no retry",
                  [](int, const Request&) {
                    // A reply with only a status, and the task's very first answer.
                    Reply reply;
                    reply.status = 404;
                    return reply;
                  },
                  xldl::kFailHttpStatusBase + 404,
                  0,
                  {""},
                  ""},
        RetryCase{"drops every time: five retries, then connection lost",
                  [](int n, const Request& r) {
                    // Six requests in all: the first download plus five retries. Every one asks
                    // from kBreak because later answers break at 0.
                    return Broken(LoopbackServer::ServeFile(r, VersionA(), "\"a\""),
                                  n == 0 ? kBreak : 0);
                  },
                  xldl::kFailConnectionLost,
                  0,
                  {"", kBreakRange, kBreakRange, kBreakRange, kBreakRange, kBreakRange},
                  "\"a\""}));

// 60 bytes at 30 ms each is 90 engine seconds, or 1.8 s of real time. A single request shows the
// trickle was never counted as a stall.
TEST_F(EngineDownloadTest, ALiveTrickleIsNoStall) {
  // A byte every one and a half of the engine's seconds, for longer than its stall limit.
  const std::string content = PatternBytes(60, 13);
  LoopbackServer server([&](const Request&) {
    Reply reply;
    reply.body = content;
    reply.trickleEveryMs = 30;
    return reply;
  });
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_EQ(ReadFile(Path("update.zip")), content);
  EXPECT_EQ(server.Requests().size(), 1u);
}

struct PlantCase {
  const char* what;
  std::function<void(const std::string& at, const std::string& victim)> plant;
};

class PlantTest : public EngineDownloadTest, public ::testing::WithParamInterface<PlantCase> {};

// The victim lives in a subdirectory, away from the download directory, and must still hold
// "precious" after the task has failed to write.
TEST_P(PlantTest, WhatIsPlantedAtTheTemporaryNameIsNotWrittenThrough) {
  const PlantCase& c = GetParam();
  const std::string content = PatternBytes(64 * 1024, 14);
  LoopbackServer server([&](const Request& request) {
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  mkdir(Path("elsewhere").c_str(), 0755);
  const std::string victim = Path("elsewhere/precious");
  WriteFile(victim, "precious");
  c.plant(Path("update.zip.xltd"), victim);
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  EXPECT_EQ(WaitForEnd(id), xldl::kStateFailed) << c.what;
  EXPECT_EQ(info_.FailCode(), xldl::kFailCannotWrite) << c.what;
  EXPECT_EQ(ReadFile(victim), "precious") << c.what;
  EXPECT_FALSE(Exists(Path("update.zip"))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantTest,
    ::testing::Values(PlantCase{"symbolic link",
                                [](const std::string& at, const std::string& victim) {
                                  // A symbolic link at the temporary name points at the victim, so
                                  // opening by name would follow it.
                                  ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
                                }},
                      PlantCase{"hard link",
                                [](const std::string& at, const std::string& victim) {
                                  // A hard link shares the victim's inode, so writing into the
                                  // temporary name would change the victim itself.
                                  ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
                                }},
                      PlantCase{"FIFO", [](const std::string& at, const std::string&) {
                                  // A FIFO is not a regular file, so the engine must refuse to
                                  // write into it.
                                  ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
                                }}));

// Another user's file at the temporary name is neither written nor resumed: it is removed and
// the download starts afresh in a file of the engine's own.
TEST_F(EngineDownloadTest, AnotherUsersFileAtTheTemporaryNameIsReplacedNotTakenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file away";
  const std::string content = PatternBytes(64 * 1024, 17);
  LoopbackServer server([&](const Request& request) {
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  WriteFile(Path("update.zip.xltd"), "theirs");
  // Only the file's owner changes; its six bytes, "theirs", stay. The single Range "" expected
  // below shows the download started from zero rather than resuming at bytes=6-.
  ASSERT_EQ(chown(Path("update.zip.xltd").c_str(), 65534, 65534), 0);
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_EQ(ReadFile(Path("update.zip")), content);
  EXPECT_EQ(RangesAsked(server), std::vector<std::string>{""});
}

TEST_F(EngineDownloadTest, ALinkAtTheResumeInformationIsNotWrittenThrough) {
  const std::string content = PatternBytes(64 * 1024, 15);
  LoopbackServer server([&](const Request& request) {
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  const std::string victim = Path("precious");
  WriteFile(victim, "precious");
  // The resume information file is a symbolic link to the victim. The task must still complete,
  // and the victim keeps its text.
  ASSERT_EQ(symlink(victim.c_str(), Path("update.zip.xltd.cfg").c_str()), 0);
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_EQ(ReadFile(Path("update.zip")), content);
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(EngineDownloadTest, NamesUpToTheLimitGetAShorterTemporaryName) {
  const std::string content = PatternBytes(300 * 1024, 16);
  std::atomic<int> served{0};
  LoopbackServer server([&](const Request& request) {
    Reply reply = LoopbackServer::ServeFile(request, content, "\"v1\"");
    // The first answer of each round breaks at 102,400 bytes, so every round resumes from its
    // partial file.
    if (served++ == 0) reply.breakAfter = 100 * 1024;
    return reply;
  });
  // A temporary name adds ".xltd", five characters, which makes 256 and 260 characters. Both are
  // over the usual 255-byte name limit, so each needs a shorter temporary name.
  for (std::size_t length : {251u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".zip";
    // The break counter is reset so that the second name's first request breaks too.
    served = 0;
    std::int32_t id = Start(server.Url("/f"), name);
    ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << length << " code " << info_.FailCode();
    // The task still reports the full name it was given, not the shorter temporary one.
    EXPECT_EQ(info_.FileName(), name);
    EXPECT_TRUE(ReadFile(Path(name)) == content) << length;
  }
  // This checks the last round only, the 255-character name.
  EXPECT_EQ(RangesAsked(server).back(), "bytes=102400-") << "resumed under the shorter name";
  int entries = 0;
  if (DIR* listing = opendir(Dir().c_str())) {
    while (dirent* entry = readdir(listing)) entries += entry->d_name[0] != '.';
    closedir(listing);
  }
  EXPECT_EQ(entries, 3) << "the library and the two files, no partial file left";
}

}  // namespace
