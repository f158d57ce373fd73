// End to end: the updater's failure paths with the real engine and archive control, against the
// sample server (nginx) and, for answers nginx does not give, a server on raw sockets
// (raw_http_server.py): a link missing from the list, a redirect without Location, a download
// that breaks off and is retried, an error page saved as the archive, a double click while the
// link answers slowly, a second updater in the folder while the first downloads, and a
// self-update whose new copy is missing or no program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Process.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ZipFixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The requests the sample server answered for `path`, as "scheme status range".
std::vector<std::string> Answers(const SampleServer& server, const std::string& path) {
  std::vector<std::string> answers;
  for (const AccessLogEntry& entry : server.Gets(path)) {
    answers.push_back(entry.scheme + " " + std::to_string(entry.status) + " " + entry.range);
  }
  return answers;
}

// The server on raw sockets, running beside the test until the end of the scope.
class RawServer {
 public:
  explicit RawServer(std::vector<std::string> arguments) : log_(logDir_.Path() / "raw.log") {
    arguments.insert(arguments.begin(),
                     {"python3", std::string(E2E_REPO_DIR) + "/tests/e2e/raw_http_server.py",
                      "--log", log_.string()});
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // It prints its port on its output; its errors go where the test's go.
    pid_ = StartChild(arguments, {}, EnvironmentWith({}), fds[1], STDERR_FILENO);
    ::close(fds[1]);
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    if (line.rfind("port=", 0) == 0) port_ = std::stoi(line.substr(5));
  }
  ~RawServer() { EndProcess(pid_); }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  // One line per request: the request line and its Range header.
  std::vector<std::string> Requests() const { return Lines(ReadFile(log_)); }

 private:
  TempDirectory logDir_;
  fs::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class FailurePaths : public ::testing::Test {
 protected:
  // Starts the sample server and makes a run directory holding the flow probe as "update.exe".
  void StartServer(const ServerOptions& options = {}) {
    std::string error;
    server_ = SampleServer::Start(options, error);
    ASSERT_NE(server_, nullptr) << error;
    run_ = UpdaterRunDirectory::Make(error);
    ASSERT_NE(run_, nullptr) << error;
    dir_ = run_->Path();
    fs::copy_file(E2E_FLOW_UPDATER, dir_ / "update.exe", fs::copy_options::overwrite_existing);
    updater_ = ReadFile(dir_ / "update.exe");
  }

  // Serves a list with one category, QRTZ, whose link is `link` ("{{SERVER}}" stands for the
  // sample server's address); no newer updater is offered.
  void ServeLinkList(const std::string& link) {
    std::string list = "<p>QRTZ:" + link + "#QRTZ</p>\n<p><a>update.exe V.2.0</a></p>\n";
    const std::string marker = "{{SERVER}}";
    for (size_t at; (at = list.find(marker)) != std::string::npos;) {
      list.replace(at, marker.size(), server_->HttpsUrl());
    }
    WriteFile(fs::path(server_->DocumentRoot()) / "up.txt", list);
  }

  // The server on raw sockets with the sample server's certificate.
  std::unique_ptr<RawServer> StartRawServer(std::vector<std::string> arguments) {
    const fs::path tls = fs::path(server_->CaFile()).parent_path();
    arguments.insert(arguments.end(),
                     {"--tls", (tls / "server.pem").string(), (tls / "server.key").string()});
    auto raw = std::make_unique<RawServer>(arguments);
    EXPECT_GT(raw->Port(), 0);
    return raw;
  }

  std::string RawAddress(const RawServer& raw) const {
    return "https://127.0.0.1:" + std::to_string(raw.Port());
  }

  RunResult RunUpdater(const Environment& environment,
                       MessageBoxAnswer answer = MessageBoxAnswer::Cancel) {
    return run_->Run(server_->CaFile(), answer, environment);
  }

  void ExpectInstallationFailsKeeping(const std::string& tag, const std::string& archive);
  // A patch holding `held` (update.exe or xldl.dll) fails, keeps both, and the next start works.
  void ExpectAPatchHoldingFailsAndKeeps(const char* held);

  std::unique_ptr<SampleServer> server_;
  std::unique_ptr<UpdaterRunDirectory> run_;
  fs::path dir_;
  std::string updater_;
};

const std::pair<std::string, std::string> kChooseQrtz = {"UPDATE_E2E_CATEGORY",
                                                         Utf8(u8"【QRTZ】星砂纹章")};

// Where the download never starts, the window says so and the start button comes back.
void ExpectFailedDisplay(const RunResult& result, const std::string& status) {
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.Value("settled"), "1") << result.output;
  EXPECT_EQ(result.Last("status"), status) << result.output;
  EXPECT_EQ(result.Value("start_button_disabled"), "0") << result.output;
}

TEST_F(FailurePaths, ALinkMissingFromTheListFailsWithoutARequest) {
  StartServer();
  WriteFile(
      fs::path(server_->DocumentRoot()) / "up.txt",
      "<p>VMKA:" + server_->HttpsUrl() + "/patch/VMKA#VMKA</p><p><a>update.exe V.2.0</a></p>");
  const RunResult result = RunUpdater({kChooseQrtz});
  ExpectFailedDisplay(result, Utf8(u8" 下载失败：无法获取补丁地址（701 解析URL地址失败!）"));
  EXPECT_EQ(result.Last("title"), Utf8(u8"下载失败"));
  EXPECT_EQ(result.Value("percent"), Utf8(u8"下载失败"));
  EXPECT_TRUE(Answers(*server_, "/patch/VMKA").empty());
  EXPECT_FALSE(fs::exists(dir_ / "update.zip"));
}

TEST_F(FailurePaths, ARedirectWithoutLocationFails) {
  StartServer();
  std::unique_ptr<RawServer> link = StartRawServer({"--status", "302"});
  ServeLinkList(RawAddress(*link) + "/link");
  const RunResult result = RunUpdater({kChooseQrtz});
  ExpectFailedDisplay(result, Utf8(u8" 下载失败：无法获取补丁地址（服务器返回302）"));
  EXPECT_EQ(link->Requests(), std::vector<std::string>{"GET /link HTTP/1.1 range="});
  EXPECT_FALSE(fs::exists(dir_ / "update.zip"));
}

TEST_F(FailurePaths, ADownloadThatBreaksOffIsResumedByTheNextPress) {
  StartServer();
  const fs::path archive = fs::path(server_->DocumentRoot()) / "files" / "QRTZ_patch.zip";
  const std::size_t size = fs::file_size(archive);
  const std::size_t half = size / 2;
  const TempDirectory flags;
  const fs::path retried = flags.Path() / "retried";
  // Until the user presses again, the archive breaks off at its middle and the engine's own
  // retry meets an error answer, so the download fails and the next press resumes it.
  std::unique_ptr<RawServer> raw = StartRawServer(
      {"--location", "https://127.0.0.1:{PORT}/files/q.zip", "--file", archive.string(),
       "--break-at", std::to_string(half), "--until", retried.string()});
  ServeLinkList(RawAddress(*raw) + "/link");

  const RunResult result = RunUpdater({kChooseQrtz, {"UPDATE_E2E_RETRY_FLAG", retried.string()}});
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.Value("retry"), "1") << result.output;
  EXPECT_EQ(result.Value("status"), Utf8(u8" 下载失败：服务器返回错误503")) << result.output;
  EXPECT_EQ(result.Value("settled"), "1") << result.output;
  EXPECT_EQ(result.Last("title"), Utf8(u8"下载完成")) << result.output;
  EXPECT_EQ(result.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << result.output;
  EXPECT_TRUE(fs::exists(dir_ / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
  EXPECT_FALSE(fs::exists(dir_ / "update.zip"));

  // The second press asked the link again and fetched only the rest of the archive.
  const std::vector<std::string> requests = raw->Requests();
  int links = 0;
  std::string lastRange = "none";
  for (const std::string& request : requests) {
    if (request.rfind("GET /link ", 0) == 0) ++links;
    if (request.rfind("GET /files/q.zip ", 0) == 0)
      lastRange = request.substr(request.find("range="));
  }
  EXPECT_EQ(links, 2);
  EXPECT_EQ(lastRange, "range=bytes=" + std::to_string(half) + "-")
      << ::testing::PrintToString(requests);
}

// The server offers `archive` for the category's link (as files/<tag>_patch.zip); the download
// completes, the installation fails, the window says so and the archive stays as it came.
void FailurePaths::ExpectInstallationFailsKeeping(const std::string& tag,
                                                  const std::string& archive) {
  WriteFile(fs::path(server_->DocumentRoot()) / "files" / (tag + "_patch.zip"), archive);
  ServeLinkList("{{SERVER}}/patch/" + tag);
  const RunResult result = RunUpdater({kChooseQrtz});
  ExpectFailedDisplay(result, Utf8(u8" 安装失败：补丁包已保留"));
  EXPECT_EQ(result.Last("title"), Utf8(u8"安装失败"));
  EXPECT_TRUE(result.Values("message_box").empty()) << result.output;
  EXPECT_EQ(ReadFile(dir_ / "update.zip"), archive);
}

TEST_F(FailurePaths, AnErrorPageSavedAsTheArchiveIsKeptAndTheFailureShown) {
  StartServer();
  const std::string page = "<html><body><h1>502 Bad Gateway</h1></body></html>\n";
  ExpectInstallationFailsKeeping("PAGE", page);
}

// The sample QRTZ patch (14 entries) with the end record's count set to 3, as a writer that
// wraps the 16-bit count makes it: unzip and Python read 14 entries, minizip alone would stop
// after 3. The updater writes no more than the 3, shows the failure and keeps the archive.
TEST_F(FailurePaths, AnArchiveWhoseEndRecordCountsTooFewEntriesIsKeptAndTheFailureShown) {
  StartServer();
  std::string zip = ReadFile(fs::path(server_->DocumentRoot()) / "files" / "QRTZ_patch.zip");
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  ASSERT_EQ(static_cast<uint8_t>(zip[end + 10]) | (static_cast<uint8_t>(zip[end + 11]) << 8), 14);
  archive_test::SetRecordedCount(zip, 3);
  ExpectInstallationFailsKeeping("CUT", zip);
}

// A patch that holds the running updater or the engine it has loaded (a full package made on
// Windows, say): both are in use, so the entry fails, the window says so, both files stay as
// they were, and the next start installs a patch as ever. Where /proc shows no process, the
// updater still knows its own.
TEST_F(FailurePaths, APatchHoldingTheRunningUpdaterOrItsEngineFailsAndKeepsBoth) {
  std::string noProc;
  std::vector<std::string> withoutProc = WithoutProcLauncher(noProc);
#ifdef __SANITIZE_ADDRESS__
  noProc = "the sanitizers read their options and the process's threads from /proc";
  withoutProc.clear();
#endif
  for (const bool hideProc : {false, true}) {
    for (const char* held : {"update.exe", "xldl.dll"}) {
      SCOPED_TRACE(std::string(held) + (hideProc ? " without /proc" : ""));
      if (hideProc && withoutProc.empty()) {
        std::printf("without /proc: not run (%s)\n", noProc.c_str());
        continue;
      }
      server_.reset();
      StartServer();
      if (hideProc) run_->SetLauncher(withoutProc);
      ExpectAPatchHoldingFailsAndKeeps(held);
      if (HasFailure()) return;
      run_.reset();
    }
  }
}

void FailurePaths::ExpectAPatchHoldingFailsAndKeeps(const char* held) {
  const std::string library = ReadFile(E2E_ENGINE_LIBRARY);
  archive_test::EntrySpec program;
  program.name = held;
  program.data = "MZ\x90 a program for another system";
  archive_test::EntrySpec cards;
  cards.name = "cards.cdb";
  cards.data = "cards";
  const std::vector<uint8_t> zip = archive_test::MakeZip({program, cards});
  ExpectInstallationFailsKeeping("FULL", std::string(zip.begin(), zip.end()));
  EXPECT_FALSE(fs::exists(dir_ / "cards.cdb"));
  EXPECT_EQ(ReadFile(dir_ / "update.exe"), updater_);
  EXPECT_TRUE(ReadFile(dir_ / "xldl.dll") == library) << "the engine is not the one carried";

  fs::remove(dir_ / "update.zip");
  ServeLinkList("{{SERVER}}/patch/QRTZ");
  const RunResult next = RunUpdater({kChooseQrtz});
  ASSERT_TRUE(next.ended) << next.errors;
  EXPECT_EQ(next.exitCode, 0) << next.output << next.errors;
  EXPECT_EQ(next.Value("settled"), "1") << next.output;
  EXPECT_EQ(next.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << next.output;
  EXPECT_TRUE(fs::exists(dir_ / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
}

// A FIFO that someone holds open at "update.zip" is no archive: the engine saves the download
// under another name, the installation check reads nothing from the FIFO, and the window says
// the installation failed instead of freezing.
TEST_F(FailurePaths, AFifoHeldOpenAtTheArchivesNameIsNoArchive) {
  StartServer();
  ServeLinkList("{{SERVER}}/patch/QRTZ");
  const fs::path fifo = dir_ / "update.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int held = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const RunResult result =
      run_->Run(server_->CaFile(), MessageBoxAnswer::Cancel, {kChooseQrtz}, 60);
  ::close(held);
  ExpectFailedDisplay(result, Utf8(u8" 安装失败：补丁包已保留"));
  EXPECT_TRUE(result.Values("message_box").empty()) << result.output;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_FALSE(fs::exists(dir_ / Utf8(u8"补丁说明")));
}

TEST_F(FailurePaths, ADoubleClickWhileTheLinkAnswersSlowlyDownloadsAndUnpacksOnce) {
  StartServer();
  std::unique_ptr<RawServer> link =
      StartRawServer({"--delay", "1", "--location", server_->HttpsUrl() + "/files/QRTZ_patch.zip"});
  ServeLinkList(RawAddress(*link) + "/link");
  const RunResult result = RunUpdater({kChooseQrtz, {"UPDATE_E2E_SECOND_PRESS_MS", "150"}});
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.Value("settled"), "1") << result.output;
  EXPECT_EQ(result.Last("title"), Utf8(u8"下载完成")) << result.output;
  EXPECT_EQ(link->Requests(), std::vector<std::string>{"GET /link HTTP/1.1 range="});
  EXPECT_EQ(Answers(*server_, "/files/QRTZ_patch.zip"), std::vector<std::string>{"https 200 -"});
  EXPECT_EQ(result.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << result.output;
  EXPECT_TRUE(fs::exists(dir_ / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
  EXPECT_FALSE(fs::exists(dir_ / "update.zip"));
}

// A second updater started in the folder while the first downloads, as an impatient user does:
// its download is refused while the first writes the archive, and the first installs its patch
// from an archive that is its own download whole.
TEST_F(FailurePaths, ASecondUpdaterInTheFolderIsRefusedWhileTheFirstDownloads) {
  StartServer();
  const fs::path archive = fs::path(server_->DocumentRoot()) / "files" / "QRTZ_patch.zip";
  const std::size_t half = fs::file_size(archive) / 2;
  const TempDirectory flags;
  const fs::path go = flags.Path() / "go";
  std::unique_ptr<RawServer> raw = StartRawServer(
      {"--location", "https://127.0.0.1:{PORT}/files/q.zip", "--file", archive.string(),
       "--stall-at", std::to_string(half), "--until", go.string()});
  ServeLinkList(RawAddress(*raw) + "/link");

  RunResult first;
  std::thread firstRun([&] { first = RunUpdater({kChooseQrtz}); });
  const bool midway = WaitUntil([&] {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(dir_ / "update.zip.xltd", error);
    return !error && size >= half;
  });
  RunResult second;
  if (midway) second = RunUpdater({kChooseQrtz});
  WriteFile(go, "");
  firstRun.join();
  ASSERT_TRUE(midway) << "the first updater's download never reached the middle";

  ExpectFailedDisplay(second, Utf8(u8" 下载失败：另一个下载正在写入同一文件"));
  ASSERT_TRUE(first.ended) << first.errors;
  EXPECT_EQ(first.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << first.output;
  EXPECT_TRUE(fs::exists(dir_ / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
  EXPECT_FALSE(fs::exists(dir_ / "update.zip"));
  EXPECT_FALSE(fs::exists(dir_ / "update.zip.xltd"));
}

// The self-update's download fails or brings no program: the running copy stays, keeps running
// until it ends by itself, and nothing is swapped.
TEST_F(FailurePaths, ASelfUpdateWithoutAWholeNewProgramKeepsTheRunningCopy) {
  if (!RunsIsolated()) GTEST_SKIP() << kNoOwnNamespaces;
  struct Case {
    const char* name;
    std::optional<std::string> offered;  // served as /download/update.exe; none: 404
    std::vector<std::string> boxes;
    std::string title, status;
  };
  const std::string question = Utf8(u8"提示|检测到有新版本，是否更新？|1");
  const Case cases[] = {
      {"404", std::nullopt, {question}, Utf8(u8"下载失败"), Utf8(u8" 下载失败：服务器返回错误404")},
      {"a text of 22 bytes",
       std::string("this is not a program\n"),
       {question, Utf8(u8"提示|下载的新版本不是可运行的更新程序，已删除；继续使用当前版本。|0")},
       Utf8(u8"下载完成"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerOptions options;
    options.offeredVersion = "2.1";
    server_.reset();
    StartServer(options);
    const fs::path offered = fs::path(server_->DocumentRoot()) / "download" / "update.exe";
    if (c.offered) {
      WriteFile(offered, *c.offered);
    } else {
      fs::remove(offered);
    }
    const RunResult result = RunUpdater({}, MessageBoxAnswer::Ok);
    ASSERT_TRUE(result.ended) << result.errors;
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(result.Value("settled"), "1") << result.output;
    EXPECT_EQ(result.Values("message_box"), c.boxes) << result.output;
    EXPECT_EQ(result.Last("title"), c.title) << result.output;
    if (!c.status.empty()) {
      EXPECT_EQ(result.Last("status"), c.status);
    }
    EXPECT_EQ(result.Value("start_button_disabled"), "0");
    EXPECT_EQ(Answers(*server_, "/download/update.exe").size(), 1u);
    EXPECT_EQ(ReadFile(dir_ / "update.exe"), updater_);
    EXPECT_FALSE(fs::exists(dir_ / "update(1).exe"));
    EXPECT_FALSE(fs::exists(dir_ / "up.bat"));
    if (HasFailure()) return;
    run_.reset();
  }
}

}  // namespace
}  // namespace e2e
