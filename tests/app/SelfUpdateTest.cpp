// The version check at start and the self-update check at the end of a download.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestUpdateServer.h"
#include "UpdaterWindow.h"
#include "app/DownloadGlobals.h"
#include "app/MainWindowIds.h"
#include "app/PatchInstallation.h"
#include "app/ProgramStart.h"
#include "app/SelfUpdate.h"
#include "app/SelfUpdateTesting.h"
#include "platform/base/HandleOwners.h"
#include "platform/dlengine/XlDownload.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/Program.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "platform/win32/CodePage.h"

namespace {

using VersionCheckTest = UpdaterWindowTest;

TEST_F(VersionCheckTest, OnlyANewerVersionIsOffered) {
  struct Case {
    const char* version;
    bool asked;
  };
  const Case cases[] = {
      {"2.1", true},    {"2", false},    {"2.0", false},       {"1.9", false},
      {"", false},      {"V3", false},   {"2.0000001", false}, {"2.0000003", true},
      {"２．１", true}, {" 3abc", true}, {"1e999", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AnsiToUtf8(c.version));
    TestServer server;
    const std::string list = std::string("<a href=\"x\">update.exe V.") + c.version + "</a>";
    server.Routes().Get("/up.txt", [list](const httplib::Request&, httplib::Response& response) {
      response.set_content(list, "text/plain");
    });
    server.Start();
    SetTestUpdateServer(server.Address());
    boxes_.clear();
    answer_ = frame::kAnswerCancel;
    WindowView shown;
    Start([&] { shown = View(); });
    ASSERT_EQ(boxes_.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes_[0].text, "检测到有新版本，是否更新？");
      EXPECT_EQ(boxes_[0].title, "提示");
      EXPECT_EQ(boxes_[0].buttons, frame::kButtonsOkCancel);
    }
    // Cancel, or no question: the window is idle.
    EXPECT_FALSE(shown.startDisabled);
    EXPECT_FALSE(shown.barShown);
    EXPECT_EQ(engine_->Counts().creates, 0);
    frame::testing::ResetRuntime();
  }
}

TEST_F(VersionCheckTest, SinglePrecisionDecidesTheOfferedVersion) {
  ServeList("exe V.2.0000003</a>");
  Start({});
  EXPECT_EQ(CurrentVersion, 2.0);
  EXPECT_EQ(OfferedVersion, static_cast<double>(2.0000003f));
  EXPECT_GT(OfferedVersion, 2.0000002);
}

TEST_F(VersionCheckTest, OkStartsTheNewUpdatersDownloadBeforeTheWindowShows) {
  ServeList("QRTZ:x#QRTZ exe V.2.1</a>");
  answer_ = frame::kAnswerOk;
  WindowView shown;
  text::Text url, fileName;
  Start([&] {
    shown = View();
    url = TaskParams->Url();
    fileName = TaskParams->FileName();
  });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(shown.startDisabled);
  EXPECT_TRUE(shown.barShown && shown.percentShown && shown.statusShown);
  EXPECT_EQ(shown.timerPeriod, 1000);
  EXPECT_EQ(url, server_.Address() + "/download/update.exe");
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  EXPECT_EQ(fileName, "update.exe");
  EXPECT_EQ(engine_->Counts().starts, 1);
}

// The main window with the one control the self-update check looks at: the clean-up timer.
frame::WindowDescription CleanupTimerWindow() {
  frame::WindowDescription window;
  window.id = kMainWindow;
  window.selfId = kMainWindowSelf;
  window.title = "update";
  frame::ControlDescription timer;
  timer.name = "时钟2";
  timer.kind = frame::ControlKind::Timer;
  timer.id = kCleanupTimer;
  timer.events = {{frame::kTimerTickEvent, [](frame::EventRecord&) { OnCleanupTimer(); }}};
  window.controls = {timer};
  return window;
}

class SelfUpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame::testing::ResetRuntime();
    frame::SetRunDirectoryForTesting(run_.Text());
    frame::InitialiseRuntime({}, {CleanupTimerWindow()});
    frame::testing::SetManualTimers(true);
    frame::LoadWindow(kMainWindow);
    SetBatchRunnerForTesting([this](const text::Text& commandLine) {
      commandLines_.push_back(commandLine);
      return true;
    });
    frame::testing::SetMessageBoxAnswerer(
        [this](const text::Text& text, std::int32_t, const text::Text& title) {
          boxes_.push_back(title + "|" + text);
          return frame::kAnswerOk;
        });
    CreateGlobalObjects();
    TaskInfo->Build();
    TaskInfo->State(xldl::kStateComplete);
  }
  void TearDown() override {
    SetBatchRunnerForTesting(nullptr);
    frame::testing::ResetRuntime();
    ReleaseGlobals();
  }

  // A program of this machine, as the new copy.
  void WriteProgram(const std::filesystem::path& path) {
    std::filesystem::copy_file("/bin/true", path,
                               std::filesystem::copy_options::overwrite_existing);
  }

  TempDirectory run_;
  std::vector<text::Text> commandLines_;
  std::vector<text::Text> boxes_;
};
// The batch file byte for byte: six lines apart by CR LF, none after the last, and the two del
// lines without their closing quotes. The interpreter's tests follow its run.
const std::string kUpBatch =
    "@echo off\r\n"
    "taskkill /f /im update.exe\r\n"
    "del /q /f /a \"%cd%\\update.exe\r\n"
    "ren \"%cd%\\update(1).exe\" update.exe\r\n"
    "start update\r\n"
    "del /q /f /a \"%cd%\\up.bat";

TEST_F(SelfUpdateCheckTest, TheNewCopyIsSwappedInThroughTheBatchFile) {
  WriteProgram(run_.Path() / "update(1).exe");
  const std::string newCopy = ReadFile(run_.Path() / "update(1).exe");
  SelfUpdateCheck();
  const std::string written = ReadFile(run_.Path() / "up.bat");
  EXPECT_EQ(written, kUpBatch);
  EXPECT_EQ(written.size(), 146u);
  EXPECT_NE(written.back(), '\n');
  ASSERT_EQ(commandLines_.size(), 1u);
  // Built by appending: GCC 12 at -O3 warns falsely on a literal + string + literal chain.
  std::string expected = "\"";
  expected += run_.Text();
  expected += "\\up.bat\"";
  EXPECT_EQ(commandLines_[0], expected);
  EXPECT_EQ(ReadFile(run_.Path() / "update(1).exe"), newCopy);
  EXPECT_TRUE(boxes_.empty());
}

// What a start that ended while writing the batch left beside it goes with the next batch; a
// temporary that its writer still holds stays.
TEST_F(SelfUpdateCheckTest, ABatchLeftHalfWrittenIsClearedAndOneBeingWrittenKept) {
  namespace fs = std::filesystem;
  const fs::path left = run_.Path() / "up.bat.partial";
  const fs::path held = run_.Path() / "up.bat.held.partial";
  WriteFile(left, "@echo off\r\ntask");
  WriteFile(held, "@echo");
  const OwnedFd writer(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(writer.Get(), LOCK_EX | LOCK_NB), 0);
  WriteProgram(run_.Path() / "update(1).exe");
  SelfUpdateCheck();
  EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_EQ(ReadFile(run_.Path() / "up.bat"), kUpBatch);
  EXPECT_EQ(commandLines_.size(), 1u);
}

// The batch file is a new file at its name, whatever lay there: an old batch is replaced whole,
// a link is not written through (a file elsewhere keeps its bytes, none is made), and a FIFO
// that someone holds open neither takes the batch nor holds the window up.
TEST_F(SelfUpdateCheckTest, TheBatchFileIsANewFileWhateverLayAtItsName) {
  namespace fs = std::filesystem;
  const fs::path batch = run_.Path() / "up.bat";
  TempDirectory elsewhere;
  const fs::path privateFile = elsewhere.Path() / "private.txt";
  WriteFile(privateFile, "private");
  const fs::path missing = elsewhere.Path() / "new.txt";
  OwnedFd reader;
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"an old batch file", [&] { WriteFile(batch, std::string(400, 'x')); }},
      {"a link to a private file", [&] { fs::create_symlink(privateFile, batch); }},
      {"a link to nowhere", [&] { fs::create_symlink(missing, batch); }},
      {"a FIFO held open",
       [&] {
         ASSERT_EQ(::mkfifo(batch.c_str(), 0666), 0);
         reader.Reset(::open(batch.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
       }},
  };
  WriteProgram(run_.Path() / "update(1).exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commandLines_.clear();
    c.plant();
    SelfUpdateCheck();
    // Read only when it is a file: opening a FIFO that nobody writes would wait for good.
    const bool file = fs::is_regular_file(fs::symlink_status(batch));
    EXPECT_TRUE(file);
    if (file) {
      EXPECT_EQ(ReadFile(batch), kUpBatch);
    }
    EXPECT_EQ(commandLines_.size(), 1u);
    EXPECT_EQ(ReadFile(privateFile), "private");
    EXPECT_FALSE(fs::exists(missing));
    reader.Reset(-1);
    fs::remove(batch);
  }
}

// The batch renames the new copy only after it has deleted the running one: a copy it could not
// rename (another user's file in a folder with the sticky bit) is refused before anything is
// swapped, as a copy that is no program is. The check runs as a user of its own on this thread.
TEST_F(SelfUpdateCheckTest, ANewCopyTheBatchCouldNotRenameIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as two other users needs the superuser";
  namespace fs = std::filesystem;
  constexpr uid_t kUser = 41001;
  constexpr uid_t kNeighbour = 41002;
  const fs::path newCopy = run_.Path() / "update(1).exe";
  const text::Text kept =
      "提示|下载的新版本不是可运行的更新程序，但无法删除更新程序文件夹中的“update(1).exe”，"
      "请手动删除；继续使用当前版本。";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t copyOwner;
    bool swapped;
  };
  const Case cases[] = {
      {"the user's own copy in a sticky folder", 01777, 0, kUser, true},
      {"a neighbour's copy in a sticky folder", 01777, 0, kNeighbour, false},
      {"a neighbour's copy in the user's own sticky folder", 01777, kUser, kNeighbour, true},
      {"a neighbour's copy in a shared folder", 0777, 0, kNeighbour, true},
  };
  // The way in to the folder is open to the user.
  ASSERT_EQ(::chmod(TemporaryRoot().c_str(), 0711), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commandLines_.clear();
    boxes_.clear();
    WriteProgram(newCopy);
    ASSERT_EQ(::chown(newCopy.c_str(), c.copyOwner, c.copyOwner), 0);
    ASSERT_EQ(::chown(run_.Path().c_str(), c.folderOwner, 0), 0);
    ASSERT_EQ(::chmod(run_.Path().c_str(), c.folderMode), 0);
    // Only this thread changes its user; the process keeps the superuser's saved one.
    ASSERT_EQ(::syscall(SYS_setresuid, -1, kUser, -1), 0);
    SelfUpdateCheck();
    ASSERT_EQ(::syscall(SYS_setresuid, -1, 0, -1), 0);
    EXPECT_EQ(commandLines_.size(), c.swapped ? 1u : 0u);
    EXPECT_EQ(fs::exists(run_.Path() / "up.bat"), c.swapped);
    EXPECT_EQ(boxes_, c.swapped ? std::vector<text::Text>{} : std::vector<text::Text>{kept});
    EXPECT_TRUE(fs::exists(newCopy));
    fs::remove(newCopy);
    fs::remove(run_.Path() / "up.bat");
  }
}

TEST_F(SelfUpdateCheckTest, WithoutUpdate1ExeNothingIsWrittenOrStarted) {
  for (const char* present : {"", "update.exe", "update (1).exe", "update(2).exe"}) {
    SCOPED_TRACE(present);
    if (*present != '\0') WriteFile(run_.Path() / present, "copy");
    SelfUpdateCheck();
    EXPECT_FALSE(std::filesystem::exists(run_.Path() / "up.bat"));
    EXPECT_TRUE(commandLines_.empty());
  }
}

TEST_F(SelfUpdateCheckTest, ANewCopyThatIsNoWholeProgramIsDeletedAndTheRunningOneKept) {
  namespace fs = std::filesystem;
  const fs::path newCopy = run_.Path() / "update(1).exe";
  WriteProgram(run_.Path() / "program");
  const std::string program = ReadFile(run_.Path() / "program");
  std::string otherMachine = program;
  otherMachine[18] = static_cast<char>(otherMachine[18] ^ 0x7f);  // e_machine
  struct Case {
    const char* name;
    std::function<void()> make;
    std::int32_t state;
    bool removed = true;
  };
  const text::Text deleted = "提示|下载的新版本不是可运行的更新程序，已删除；继续使用当前版本。";
  const text::Text kept =
      "提示|下载的新版本不是可运行的更新程序，但无法删除更新程序文件夹中的“update(1).exe”，"
      "请手动删除；继续使用当前版本。";
  const Case cases[] = {
      {"an error page", [&] { WriteFile(newCopy, "<html>not found</html>"); },
       xldl::kStateComplete},
      // A folder is not a file to delete; it is left as it is, and the box says so.
      {"a folder", [&] { fs::create_directory(newCopy); }, xldl::kStateComplete, false},
      {"a cut-off program", [&] { WriteFile(newCopy, program.substr(0, program.size() / 2)); },
       xldl::kStateComplete},
      {"a program of another machine", [&] { WriteFile(newCopy, otherMachine); },
       xldl::kStateComplete},
      {"an empty file", [&] { WriteFile(newCopy, ""); }, xldl::kStateComplete},
      // The batch would put the link in the program's place, not a program of its own.
      {"a link to a program", [&] { fs::create_symlink(run_.Path() / "program", newCopy); },
       xldl::kStateComplete},
      // A whole program, but the download did not complete.
      {"a stopped download", [&] { WriteProgram(newCopy); }, xldl::kStateStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    c.make();
    TaskInfo->State(c.state);
    SelfUpdateCheck();
    EXPECT_NE(fs::exists(newCopy), c.removed);
    EXPECT_FALSE(fs::exists(run_.Path() / "up.bat"));
    EXPECT_TRUE(commandLines_.empty());
    EXPECT_EQ(boxes_, std::vector<text::Text>{c.removed ? deleted : kept});
    std::error_code ec;
    fs::remove_all(newCopy, ec);
  }
}

TEST_F(SelfUpdateCheckTest, ADownloadStillUnderWayIsLookedAtAgainLater) {
  WriteFile(run_.Path() / "update(1).exe", "half of a program");
  TaskInfo->State(xldl::kStateDownloading);
  SelfUpdateCheck();
  EXPECT_EQ(ReadFile(run_.Path() / "update(1).exe"), "half of a program");
  EXPECT_FALSE(std::filesystem::exists(run_.Path() / "up.bat"));
  EXPECT_TRUE(commandLines_.empty() && boxes_.empty());
}

}  // namespace
