// The download engine library driven through the binding's four calls, against a loopback
// server that can break off, stall and ignore Range.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineCalls.h"
#include "engine/TaskInfoRecord.h"
#include "engine/TaskParamRecord.h"
#include "platform/dlengine/XlDownload.h"
#include "platform/frame/DllCommand.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "tests/dlengine/EngineFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/WaitUntil.h"

// environ is handed to posix_spawn below so the spawned program runs with this process's
// environment.
extern char** environ;

namespace {

using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

// The 17 extra bytes keep the size off a round multiple. "/start" answers with a 302 to "/file",
// so the task must follow one redirect.
TEST_F(EngineDownloadTest, DownloadsWithProgressToOneAndStateFour) {
  const std::string content = PatternBytes(3 * 1024 * 1024 + 17);
  LoopbackServer server([&](const Request& request) {
    if (request.path == "/start") {
      Reply moved;
      moved.status = 302;
      moved.headers.emplace_back("Location", "/file");
      return moved;
    }
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  // The init call is repeated here and again inside Start; the download must still succeed after
  // three initialisations.
  EngineInit();
  EngineInit();
  std::int32_t id = Start(server.Url("/start"), "update.zip");
  EXPECT_NE(id, 0);
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete);
  EXPECT_EQ(info_.FailCode(), 0);
  EXPECT_EQ(info_.Progress(), 1.0f);
  EXPECT_EQ(info_.TotalSize(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(info_.Downloaded(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(info_.OriginBytes(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(info_.Speed(), 0) << "no speed once complete";
  EXPECT_EQ(info_.FileName(), "update.zip");
  EXPECT_EQ(ReadFile(Path("update.zip")), content);
  // Once the task is complete, neither the partial file nor the resume information beside it may
  // remain.
  EXPECT_FALSE(Exists(Path("update.zip.xltd")));
  EXPECT_FALSE(Exists(Path("update.zip.xltd.cfg")));
  std::vector<Request> requests = server.Requests();
  // The request list holds one request for the redirect and one for the file. A fresh download
  // sends no Range.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/file");
  EXPECT_EQ(requests[1].Header("range"), "");
}

TEST_F(EngineDownloadTest, InFlightFiguresAndNoFileUnderTheFinalName) {
  const std::string content = PatternBytes(4 * 1024 * 1024);
  const std::size_t half = content.size() / 2;
  // Until released is set, the first request stops at half and stalls, and any retry that carries
  // Range gets nothing at all.
  std::atomic<bool> released{false};
  LoopbackServer server([&](const Request& request) {
    Reply reply = LoopbackServer::ServeFile(request, content, "\"v1\"");
    if (!released) {
      // Retries after the stall limit get nothing more until the test has looked.
      reply.breakAfter = request.Header("range").empty() ? half : 0;
      reply.stallAtBreak = true;
    }
    return reply;
  });
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  // The stall holds the task at exactly half, so the figures below are stable: 2 MiB of 4 MiB
  // gives a progress of 0.5.
  WaitForBytes(id, static_cast<std::int64_t>(half));
  EXPECT_EQ(info_.TotalSize(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(info_.Downloaded(), static_cast<std::int64_t>(half));
  EXPECT_FLOAT_EQ(info_.Progress(), 0.5f);
  EXPECT_TRUE(info_.OriginUsable());
  // While in flight, the data lives only under the ".xltd" name.
  EXPECT_FALSE(Exists(Path("update.zip")));
  EXPECT_TRUE(Exists(Path("update.zip.xltd")));
  // The flag is set before the stalls are released, so requests made afterwards get the full
  // answer.
  released = true;
  server.ReleaseStalls();
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_TRUE(ReadFile(Path("update.zip")) == content);
}

TEST_F(EngineDownloadTest, TrailersAfterAChunkedBodyLeaveTheBodyAlone) {
  const std::string content = PatternBytes(64 * 1024, 6);
  LoopbackServer server([&](const Request&) {
    Reply reply;
    reply.headers.emplace_back("Transfer-Encoding", "chunked");
    // A trailer line of blanks alone, and one that repeats a header of the answer.
    reply.body = ChunkedBody(content, "ETag: \"t\"\r\n \r\n");
    return reply;
  });
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_TRUE(ReadFile(Path("update.zip")) == content) << "the stored file differs from the body";
  EXPECT_EQ(info_.TotalSize(), static_cast<std::int64_t>(content.size()));
}

TEST_F(EngineDownloadTest, DoubleByteNamesAndDirectoriesReachTheDiskAsUtf8) {
  const std::string content = PatternBytes(50 * 1024);
  LoopbackServer server([&](const Request& request) {
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  // The directory is created with a slash on disk.
  const std::string diskDirectory = Dir() + reinterpret_cast<const char*>(u8"/卡片数据");
  ASSERT_EQ(mkdir(diskDirectory.c_str(), 0755), 0);
  // The task is given a backslash before the last part of its directory. The file must still land
  // in the slash-separated directory made above, with its name stored as UTF-8.
  std::int32_t id = Start(server.Url("/f"), "补丁.zip", true, Dir() + "\\卡片数据");
  ASSERT_EQ(WaitForEnd(id), xldl::kStateComplete) << info_.FailCode();
  EXPECT_EQ(info_.FileName(), "补丁.zip");
  EXPECT_EQ(ReadFile(diskDirectory + reinterpret_cast<const char*>(u8"/补丁.zip")), content);
}

// The fields are, in order: resume is the second task's resume flag; honourRange is whether the
// second round's server answers Range; fileChanged is whether the second round serves a different
// version; expectRange is whether the second request carries Range from the break point; and
// expectOnlyRest is whether origin bytes count only the part after the break.
struct ResumeCase {
  const char* what;
  bool resume;
  bool honourRange;
  bool fileChanged;
  bool expectRange;
  bool expectOnlyRest;
  bool otherAddress = false;
  bool noValidator = false;  // the server sends neither ETag nor Last-Modified
};

class ResumeTest : public EngineDownloadTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, ABrokenDownloadContinuesOnlyWhenItIsSafe) {
  const ResumeCase& c = GetParam();
  const std::string first = PatternBytes(2 * 1024 * 1024, 1);
  // Without validators only the size could tell the versions apart: here it cannot.
  const std::string changed = PatternBytes(2 * 1024 * 1024 + (c.noValidator ? 0 : 5), 2);
  // The break point is 700 KiB = 716,800 bytes, the Range start expected below.
  const std::size_t broken = 700 * 1024;
  std::atomic<bool> secondRound{false};
  LoopbackServer server([&](const Request& request) {
    const std::string etag = c.noValidator ? "" : "\"v1\"";
    if (!secondRound) {
      // The first task's retries get no further than its first attempt.
      Reply reply = LoopbackServer::ServeFile(request, first, etag);
      // Only the first attempt gets 716,800 bytes; every retry with Range gets none, so the first
      // task ends in kFailConnectionLost.
      reply.breakAfter = request.Header("range").empty() ? broken : 0;
      return reply;
    }
    if (c.fileChanged) {
      return LoopbackServer::ServeFile(request, changed, c.noValidator ? "" : "\"v2\"");
    }
    return LoopbackServer::ServeFile(request, first, etag, c.honourRange);
  });
  // An earlier complete file sits under the final name; a failed task must leave it untouched.
  WriteFile(Path("update.zip"), "an earlier complete download");

  std::int32_t firstId = Start(server.Url("/f"), "update.zip");
  ASSERT_EQ(WaitForEnd(firstId), xldl::kStateFailed) << c.what;
  EXPECT_EQ(info_.FailCode(), xldl::kFailConnectionLost) << c.what;
  EXPECT_EQ(ReadFile(Path("update.zip")), "an earlier complete download") << c.what;

  secondRound = true;
  std::int32_t secondId = Start(server.Url(c.otherAddress ? "/g" : "/f"), "update.zip", c.resume);
  EXPECT_NE(secondId, firstId);
  ASSERT_EQ(WaitForEnd(secondId), xldl::kStateComplete) << c.what;
  const std::string& expected = c.fileChanged ? changed : first;
  EXPECT_EQ(ReadFile(Path("update.zip")), expected) << c.what;
  EXPECT_EQ(info_.Downloaded(), static_cast<std::int64_t>(expected.size())) << c.what;
  // When only the rest comes from the origin, it is 2,097,152 − 716,800 = 1,380,352 bytes.
  EXPECT_EQ(info_.OriginBytes(), static_cast<std::int64_t>(
                                     c.expectOnlyRest ? expected.size() - broken : expected.size()))
      << c.what;
  Request second = server.Requests().back();
  EXPECT_EQ(second.Header("range"), c.expectRange ? "bytes=" + std::to_string(broken) + "-" : "")
      << c.what;
  if (c.expectRange) {
    // If-Range carries the first version's ETag, so a server holding another version answers with
    // the whole file.
    EXPECT_EQ(second.Header("if-range"), "\"v1\"") << c.what;
  }
}

// When Range is ignored or the file changed, Range is still sent but the whole file arrives. With
// resume off, with another address, or with no validator, the second task starts over without
// Range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeTest,
    ::testing::Values(ResumeCase{"server honours Range", true, true, false, true, true},
                      ResumeCase{"server ignores Range", true, false, false, true, false},
                      ResumeCase{"file changed on the server", true, true, true, true, false},
                      ResumeCase{"resume off", false, true, false, false, false},
                      ResumeCase{"another address", true, true, false, false, false, true},
                      ResumeCase{"no validator, file changed on the server", true, true, true,
                                 false, false, false, true}));

// In url, an address starting with "@" is completed with the test server's address; other
// addresses are used as given.
struct FailureCase {
  const char* what;
  std::string url;  // "@" stands for the test server's address
  std::string name;
  std::string saveDir;  // relative to the test directory; empty for the directory itself
  std::int32_t failCode;
  // nullRecord creates the task from record address 0. blockTempName puts a directory where the
  // partial file would go.
  bool nullRecord = false;
  bool blockTempName = false;
};

class FailureTest : public EngineDownloadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, EndsInStateOneWithItsCodeAndLosesNothing) {
  const FailureCase& c = GetParam();
  const std::string content = PatternBytes(512 * 1024);
  LoopbackServer server([&](const Request& request) {
    if (request.path == "/missing") {
      Reply reply;
      reply.status = 404;
      reply.body = "not here";
      return reply;
    }
    // "/loop" redirects to itself; "/nowhere" is a 302 with no Location at all.
    if (request.path == "/loop" || request.path == "/nowhere") {
      Reply moved;
      moved.status = 302;
      if (request.path == "/loop") moved.headers.emplace_back("Location", "/loop");
      return moved;
    }
    Reply reply = LoopbackServer::ServeFile(request, content, "\"v1\"");
    // Every request to "/drop", retries included, breaks after 1000 bytes.
    if (request.path == "/drop") reply.breakAfter = 1000;
    return reply;
  });
  WriteFile(Path("update.zip"), "complete");
  if (c.blockTempName) mkdir(Path("update.zip.xltd").c_str(), 0755);
  std::string url = c.url;
  if (!url.empty() && url[0] == '@') url = server.Url(url.substr(1));
  std::string saveDir = c.saveDir.empty() ? Dir() : Dir() + "/" + c.saveDir;

  std::int32_t id;
  // A task made from record address 0 still gets a nonzero id, but starting it answers 0 and it
  // must end failed with kFailNoRecord.
  if (c.nullRecord) {
    EngineInit();
    info_.Build();
    id = EngineCreateTask(0);
    EXPECT_EQ(EngineStartTask(id), 0) << c.what;
  } else {
    id = Start(url, c.name, true, saveDir);
  }
  EXPECT_NE(id, 0) << c.what;
  ASSERT_EQ(WaitForEnd(id), xldl::kStateFailed) << c.what;
  EXPECT_EQ(info_.FailCode(), c.failCode) << c.what;
  EXPECT_EQ(ReadFile(Path("update.zip")), "complete") << c.what;
  // The name "../escape.zip" must not produce a file beside the test directory.
  EXPECT_FALSE(Exists(Dir() + "/../escape.zip")) << c.what;
  struct stat partial {};
  // A partial file may be left for a later resume, but never an empty one.
  if (!c.blockTempName && stat(Path("update.zip.xltd").c_str(), &partial) == 0) {
    EXPECT_GT(partial.st_size, 0) << c.what << ": an empty partial file is left";
  }
  EXPECT_NE(info_.Progress(), 1.0f) << c.what;
}

// Port 1 on loopback has nothing listening. A 302 without Location fails with the HTTP code base
// plus 302.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"404", "@/missing", "update.zip", "", xldl::kFailHttpStatusBase + 404},
        FailureCase{"dropped mid-body", "@/drop", "update.zip", "", xldl::kFailConnectionLost},
        FailureCase{"record address 0", "", "", "", xldl::kFailNoRecord, true},
        FailureCase{"empty address", "", "update.zip", "", xldl::kFailBadAddress},
        FailureCase{"malformed address", "http//nothing", "update.zip", "", xldl::kFailBadAddress},
        FailureCase{"unsupported scheme", "ftp://127.0.0.1/f", "update.zip", "",
                    xldl::kFailBadAddress},
        FailureCase{"name climbing out", "@/f", "../escape.zip", "", xldl::kFailBadFileName},
        FailureCase{"name with a separator", "@/f", "sub\\x.zip", "", xldl::kFailBadFileName},
        FailureCase{"empty name", "@/f", "", "", xldl::kFailBadFileName},
        FailureCase{"missing directory", "@/f", "update.zip", "missing", xldl::kFailNoDirectory},
        FailureCase{"unwritable place", "@/f", "update.zip", "", xldl::kFailCannotWrite, false,
                    true},
        FailureCase{"nothing listening", "http://127.0.0.1:1/f", "update.zip", "",
                    xldl::kFailCannotConnect},
        FailureCase{"endless redirects", "@/loop", "update.zip", "", xldl::kFailRedirectRefused},
        FailureCase{"redirect to nowhere", "@/nowhere", "update.zip", "",
                    xldl::kFailHttpStatusBase + 302}));

TEST_F(EngineDownloadTest, UnwritableDirectoryFails) {
  // The superuser is not bound by directory permissions, so the write would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  LoopbackServer server(
      [&](const Request& request) { return LoopbackServer::ServeFile(request, "data", "\"v\""); });
  // With mode 0555 the directory can be read and entered but not written.
  mkdir(Path("locked").c_str(), 0555);
  std::int32_t id = Start(server.Url("/f"), "update.zip", true, Path("locked"));
  ASSERT_EQ(WaitForEnd(id), xldl::kStateFailed);
  EXPECT_EQ(info_.FailCode(), xldl::kFailCannotWrite);
}

TEST_F(EngineDownloadTest, FullDiskFailsKeepsTheCompleteFileAndFreesThePartOne) {
  const std::string content = PatternBytes(1024 * 1024);
  LoopbackServer server([&](const Request& request) {
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  WriteFile(Path("update.zip"), "complete");
  // The 64 KiB size limit makes writes past it fail. SIGXFSZ is ignored so the process is not
  // killed for crossing the limit. The limit binds the whole test process.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  std::int32_t state = WaitForEnd(id);
  // The limit and the signal handler are restored before any ASSERT, which would otherwise return
  // with them still in force.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  ASSERT_EQ(state, xldl::kStateFailed);
  EXPECT_EQ(info_.FailCode(), xldl::kFailDiskFull);
  EXPECT_EQ(ReadFile(Path("update.zip")), "complete");
  // On a full disk the partial file and its resume information are removed, not kept for a resume.
  EXPECT_FALSE(Exists(Path("update.zip.xltd"))) << "the partial file still fills the disk";
  EXPECT_FALSE(Exists(Path("update.zip.xltd.cfg")));
}

// existing lists files to create, each with its mode. runExisting runs a copy of /bin/sleep as
// "update.exe". storedAs is the name the download must end under.
struct NamingCase {
  const char* what;
  std::vector<std::pair<std::string, mode_t>> existing;
  bool runExisting;
  std::string storedAs;
};

class NamingTest : public EngineDownloadTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(NamingTest, TakesTheFirstNameThatMayBeOverwritten) {
  const NamingCase& c = GetParam();
  const std::string content = PatternBytes(100 * 1024);
  LoopbackServer server([&](const Request& request) {
    return LoopbackServer::ServeFile(request, content, "\"v1\"");
  });
  for (const auto& [name, mode] : c.existing) {
    WriteFile(Path(name), "old " + name);
    chmod(Path(name).c_str(), mode);
  }
  pid_t running = 0;
  if (c.runExisting) {
    // The copy runs for 60 s, so "update.exe" is the image of a live process while the task looks
    // for a name.
    WriteFile(Path("update.exe"), ReadFile("/bin/sleep"));
    chmod(Path("update.exe").c_str(), 0755);
    std::string program = Path("update.exe");
    char* argv[] = {const_cast<char*>("update.exe"), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(posix_spawn(&running, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // The program counts as running once its image is the process's.
    WaitUntil(
        [&] {
          char target[4096] = {};
          std::string link = "/proc/" + std::to_string(running) + "/exe";
          ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
          return n > 0 && std::string(target, static_cast<std::size_t>(n)) == program;
        },
        1);
  }
  std::int32_t id = Start(server.Url("/update.exe"), "update.exe");
  std::int32_t state = WaitForEnd(id);
  // The program is killed and reaped before the assertions, so an ASSERT failure cannot leave it
  // running.
  if (running != 0) {
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
  }
  ASSERT_EQ(state, xldl::kStateComplete) << c.what << " code " << info_.FailCode();
  EXPECT_EQ(info_.FileName(), c.storedAs) << c.what;
  EXPECT_EQ(ReadFile(Path(c.storedAs)), content) << c.what;
  // Every existing file the task did not take keeps its old content.
  for (const auto& [name, mode] : c.existing) {
    if (name != c.storedAs) {
      EXPECT_EQ(ReadFile(Path(name)), "old " + name) << c.what;
    }
  }
  if (c.runExisting) {
    EXPECT_EQ(ReadFile(Path("update.exe")), ReadFile("/bin/sleep")) << c.what;
  }
}

// A read-only file pushes the download to the next number. A numbered name that may be overwritten
// is reused, and a running program's file counts as one that may not be.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamingTest,
    ::testing::Values(NamingCase{"free name", {}, false, "update.exe"},
                      NamingCase{
                          "writable file is replaced", {{"update.exe", 0644}}, false, "update.exe"},
                      NamingCase{"read-only file", {{"update.exe", 0444}}, false, "update(1).exe"},
                      NamingCase{"read-only twice",
                                 {{"update.exe", 0444}, {"update(1).exe", 0444}},
                                 false,
                                 "update(2).exe"},
                      NamingCase{"numbered name may be overwritten",
                                 {{"update.exe", 0444}, {"update(1).exe", 0644}},
                                 false,
                                 "update(1).exe"},
                      NamingCase{"running program", {}, true, "update(1).exe"}));

TEST_F(EngineDownloadTest, TwoTasksRunAtOnce) {
  const std::string a = PatternBytes(300 * 1024, 3);
  const std::string b = PatternBytes(200 * 1024, 4);
  std::mutex mutex;
  std::condition_variable bothArrived;
  int arrived = 0;
  LoopbackServer server([&](const Request& request) {
    // Each request counts itself and waits up to 20 s for the other. Both answers are held until
    // both requests have arrived, so the tasks must run at once; otherwise the late one gets 404
    // and fails.
    std::unique_lock lock(mutex);
    ++arrived;
    bothArrived.notify_all();
    // Neither answer goes out before both requests are in.
    bool together =
        bothArrived.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= 2; });
    Reply reply = LoopbackServer::ServeFile(request, request.path == "/a" ? a : b, "\"x\"");
    if (!together) reply.status = 404;
    return reply;
  });
  std::int32_t first = Start(server.Url("/a"), "a.bin");
  std::int32_t second = Start(server.Url("/b"), "b.bin");
  EXPECT_NE(first, second);
  // The second task is awaited first, so it cannot only finish after the first one ends.
  EXPECT_EQ(WaitForEnd(second), xldl::kStateComplete);
  EXPECT_EQ(WaitForEnd(first), xldl::kStateComplete) << "the earlier task goes on";
  EXPECT_EQ(ReadFile(Path("a.bin")), a);
  EXPECT_EQ(ReadFile(Path("b.bin")), b);
}

// The library's calls made from several threads at once, each thread creating, starting and
// following tasks of its own while the others' tasks run and end: every task completes with
// its own file. Under ThreadSanitizer this is where the calls and the task threads meet.
TEST_F(EngineDownloadTest, CallsFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kTasksEach = 4;
  LoopbackServer server([&](const Request& request) {
    // The body length depends on the path. The paths built below are "/" plus i + 1 letters, i + 2
    // characters long, which gives the sizes checked at the end.
    return LoopbackServer::ServeFile(request, PatternBytes(64 * 1024 + request.path.size()),
                                     "\"x\"");
  });
  EngineInit();
  // RTLD_NOLOAD only returns the library already loaded by EngineInit, so the threads call its
  // exports directly on the same copy.
  void* library = dlopen(Library().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  using Create = std::int32_t (*)(const void*);
  using StartCall = std::int32_t (*)(std::int32_t);
  using Query = std::int32_t (*)(std::int32_t, void*);
  auto create = reinterpret_cast<Create>(dlsym(library, "XL_CreateTask"));
  auto start = reinterpret_cast<StartCall>(dlsym(library, "XL_StartTask"));
  auto query = reinterpret_cast<Query>(dlsym(library, "XL_QueryTaskInfoEx"));
  ASSERT_TRUE(create && start && query);

  // The records are made here: the program's record builder belongs to its one thread.
  std::vector<std::unique_ptr<TaskParamRecord>> params;
  std::vector<std::unique_ptr<TaskInfoRecord>> infos;
  for (int i = 0; i < kThreads * kTasksEach; ++i) {
    params.push_back(std::make_unique<TaskParamRecord>());
    params.back()->Build(server.Url("/" + std::string(i + 1, 'f')), {}, {},
                         "t" + std::to_string(i) + ".bin", Dir(), false, true, true);
    infos.push_back(std::make_unique<TaskInfoRecord>());
    infos.back()->Build();
  }
  std::atomic<int> complete{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      std::vector<std::int32_t> ids;
      for (int k = 0; k < kTasksEach; ++k) {
        const int i = t * kTasksEach + k;
        // Each thread creates and starts all its tasks before polling any, so tasks from different
        // threads overlap.
        ids.push_back(create(reinterpret_cast<const void*>(params[i]->Address())));
        start(ids.back());
      }
      for (int k = 0; k < kTasksEach; ++k) {
        TaskInfoRecord& info = *infos[t * kTasksEach + k];
        WaitUntil(
            [&] {
              return query(ids[k], reinterpret_cast<void*>(info.Address())) != 0 &&
                     (info.State() == xldl::kStateComplete || info.State() == xldl::kStateFailed);
            },
            15);
        // A task that fails or times out is simply not counted, so the final count shows it.
        complete += info.State() == xldl::kStateComplete;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  // dlclose drops only the reference taken by the dlopen above.
  dlclose(library);
  EXPECT_EQ(complete, kThreads * kTasksEach);
  for (int i = 0; i < kThreads * kTasksEach; ++i) {
    EXPECT_EQ(ReadFile(Path("t" + std::to_string(i) + ".bin")),
              PatternBytes(64 * 1024 + static_cast<std::size_t>(i) + 2));
  }
}

// A task started on one thread while another creates tasks, which joins the threads of tasks
// that have ended: tasks into a missing folder end at once, so the join meets tasks whose
// start has only just returned.
TEST_F(EngineDownloadTest, StartingOnOneThreadWhileAnotherCreates) {
  EngineInit();
  void* library = dlopen(Library().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto create = reinterpret_cast<std::int32_t (*)(const void*)>(dlsym(library, "XL_CreateTask"));
  auto start = reinterpret_cast<std::int32_t (*)(std::int32_t)>(dlsym(library, "XL_StartTask"));
  ASSERT_TRUE(create && start);
  // Port 1 and a missing directory make every task fail at once.
  params_.Build("http://127.0.0.1:1/f", {}, {}, "x.bin", Dir() + "/missing", false, true, true);
  const void* record = reinterpret_cast<const void*>(params_.Address());
  std::atomic<bool> done{false};
  std::thread creator([&] {
    while (!done) create(record);
  });
  for (int i = 0; i < 200; ++i) {
    // A freshly created task starts with 1, even while the other thread keeps creating tasks.
    EXPECT_EQ(start(create(record)), 1);
    usleep(1000);
  }
  done = true;
  creator.join();
  dlclose(library);
}

TEST_F(EngineDownloadTest, UnknownTaskIdAnswersZeroAndWritesNothing) {
  EngineInit();
  RecordAddress address = info_.Build();
  // Nonzero values are put in the record first so that any write by the engine would show in the
  // byte comparison.
  info_.State(77);
  info_.TotalSize(123);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
  const std::vector<std::uint8_t> before(bytes, bytes + TaskInfoRecord::kRecordSize);
  // None of 0, −1 or 424242 was issued as an id; querying and starting each answers 0.
  for (std::int32_t id : {0, -1, 424242}) {
    EXPECT_EQ(EngineQueryTaskInfo(id, address), 0) << id;
    EXPECT_EQ(EngineStartTask(id), 0) << id;
  }
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + TaskInfoRecord::kRecordSize), before);
  params_.Build("http://127.0.0.1:1/f", {}, {}, "x.bin", Dir());
  std::int32_t id = EngineCreateTask(params_.Address());
  // A real id with record address 0 answers 0; with a record it answers 1.
  EXPECT_EQ(EngineQueryTaskInfo(id, 0), 0) << "no record to fill";
  EXPECT_EQ(EngineQueryTaskInfo(id, address), 1);
  EXPECT_EQ(info_.State(), xldl::kStateStopped) << "created, not started";
}

TEST_F(EngineDownloadTest, UnloadingStopsARunningTask) {
  const std::string content = PatternBytes(8 * 1024 * 1024);
  LoopbackServer server([&](const Request& request) {
    Reply reply = LoopbackServer::ServeFile(request, content, "\"v1\"");
    // Every request breaks after 1 MiB and stalls, so the task stays mid-download with its thread
    // alive.
    reply.breakAfter = 1024 * 1024;
    reply.stallAtBreak = true;
    return reply;
  });
  std::int32_t id = Start(server.Url("/f"), "update.zip");
  WaitForBytes(id, 1024 * 1024);
  int threadsWhileRunning = ThreadCount();
  // Releasing the commands unloads the library while the task's thread is still running.
  frame::ReleaseDllCommands();
  EXPECT_EQ(dlopen(Library().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is gone";
  EXPECT_EQ(ThreadCount(), threadsWhileRunning - 1) << "the task's thread has ended";
  usleep(200000);  // a thread left in the unloaded code would crash here
  EXPECT_FALSE(Exists(Path("update.zip")));
  EXPECT_TRUE(Exists(Path("update.zip.xltd")));
  // The stall is released so the server can end its connection.
  server.ReleaseStalls();
}

TEST(EngineBindingTest, MissingLibraryIsTheFatalError) {
  // The threadsafe death-test style runs the test binary afresh for the child instead of forking
  // this process with its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempDirectory empty;
  // An empty run directory holds no library, so binding the first command fails.
  frame::SetRunDirectoryForTesting(empty.Text());
  frame::ReleaseDllCommands();
  const char* message =
      reinterpret_cast<const char*>(u8"无法找到指定DLL库文件“xldl.dll”中的输出命令“XL_Init”");
  // The process must exit with code 255, and its error output must match the message.
  EXPECT_EXIT(EngineInit(), ::testing::ExitedWithCode(255), message);
}

// What an interrupted write or another program leaves under the library's name: the loader
// would map past the end of a cut-off file and end the process with a bus error.
TEST(EngineBindingTest, ALibraryThatIsNotWholeIsTheFatalErrorNotASignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string whole = ReadFile(XLDL_LIBRARY_PATH);
  // The library must exceed 40,000 bytes so every cut-off case is shorter than the whole file.
  ASSERT_GT(whole.size(), 40000u);
  std::string otherMachine = whole;
  otherMachine[18] = 40;  // e_machine: 32-bit ARM
  otherMachine[19] = 0;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"cut short after 4,096 bytes", whole.substr(0, 4096)},
      {"cut short after 40,000 bytes", whole.substr(0, 40000)},
      {"cut short before its last byte", whole.substr(0, whole.size() - 1)},
      {"empty", ""},
      {"another machine's", otherMachine},
      {"not a library", "MZ this is a Windows program"},
  };
  const char* message =
      reinterpret_cast<const char*>(u8"无法找到指定DLL库文件“xldl.dll”中的输出命令“XL_Init”");
  // Each case gets a fresh directory, and the bound commands are released so EngineInit loads the
  // damaged copy anew; each case must fail with the same message and code rather than die from a
  // signal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDirectory damaged;
    WriteFile(damaged.Path() / "xldl.dll", c.bytes);
    frame::SetRunDirectoryForTesting(damaged.Text());
    frame::ReleaseDllCommands();
    EXPECT_EXIT(EngineInit(), ::testing::ExitedWithCode(255), message);
  }
}

}  // namespace
