// The patch installation: "update.zip" in the run directory unpacked through the archive
// control, the message at 100 percent, and the clean-up tick that deletes the archive, on a
// window that carries the main window's archive control and clean-up timer.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MainWindowIds.h"
#include "app/PatchInstallation.h"
#include "archive/ArchiveControlType.h"
#include "archive/ArchiveLibrary.h"
#include "archive/ExtractZip.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Program.h"
#include "platform/frame/Properties.h"
#include "platform/frame/RunDirectory.h"
#include "platform/frame/RunDirectoryTesting.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ZipFixture.h"

namespace fs = std::filesystem;
using archive_test::EntrySpec;
using archive_test::MakeZip;

namespace {

// Collects what a run showed: every progress argument in arrival order and, for each message box,
// its contents along with whether the archive still existed and the clean-up timer's period at the
// moment it appeared.
struct Seen {
  std::vector<std::int32_t> percents;
  struct Box {
    text::Text text;
    std::int32_t buttons;
    text::Text title;
    bool archiveThere;
    std::int64_t cleanupPeriod;
  };
  std::vector<Box> boxes;
};
// Kept global because the event handlers are plain functions with no context to carry it; SetUp
// and each loop case start it afresh.
Seen g_seen;

// The bindings the main window makes: event 1 of ZIP压缩1 and the tick of 时钟2.
void ArchiveProgress(frame::EventRecord& record) {
  // Records the argument before handing it to the program's handler, so the list follows the
  // events in the order received.
  g_seen.percents.push_back(record.arguments[0]);
  OnArchiveProgress(record.arguments[0]);
}
void CleanupTick(frame::EventRecord&) { OnCleanupTimer(); }

// Describes only the two controls the installation uses, under the main window's own ids, so the
// program's code, which addresses them by those ids, finds them here.
frame::WindowDescription InstallationWindow() {
  frame::WindowDescription window;
  window.id = kMainWindow;
  window.selfId = kMainWindowSelf;
  window.title = "update";
  window.width = 639;
  window.height = 445;
  frame::ControlDescription timer;
  timer.name = "时钟2";
  timer.kind = frame::ControlKind::Timer;
  timer.id = kCleanupTimer;
  timer.events = {{frame::kTimerTickEvent, &CleanupTick}};
  frame::ControlDescription archive;
  archive.name = "ZIP压缩1";
  archive.kind = frame::ControlKind::LibraryControl;
  archive.id = kArchiveControl;
  archive.left = 64;
  archive.top = 240;
  archive.width = 32;
  archive.height = 24;
  archive.libraryType = kArchiveControlType;
  archive.events = {{kExtractionProgressEvent, &ArchiveProgress}};
  window.controls = {timer, archive};
  return window;
}

// Registers the archive library with the control type ZIP压缩1 names; without this entry the control
// cannot be created, which the fatal-case test relies on.
frame::LinkedLibrary ArchiveLibrary() {
  frame::LinkedLibrary library;
  library.name = "ZIP";
  library.notify = &ArchiveLibraryNotify;
  library.controlTypes = {{kArchiveControlTypeCode, ArchiveControlType().interface}};
  return library;
}

// An archive of `count` entries whose last one names a folder that is missing.
std::vector<uint8_t> LastEntryUnwritable(int count) {
  std::vector<EntrySpec> entries;
  // Stops one short of count, so for 120 it writes card0 to card118 and the unwritable entry is
  // the 120th.
  for (int i = 0; i + 1 < count; ++i) {
    entries.push_back({.name = "card" + std::to_string(i) + ".cdb", .data = "c"});
  }
  entries.push_back({.name = "missing/last.cdb", .data = "l"});
  return MakeZip(entries);
}

// The events of a run of `count` entries that fails at its last: each entry's share, truncated.
std::vector<std::int32_t> PercentsUpTo(int count) {
  std::vector<std::int32_t> percents;
  // Integer division truncates each share: for 3 entries it gives 0, 33, 66; for 120 the last is
  // 119 * 100 / 120 = 99.
  for (int i = 0; i < count; ++i) percents.push_back(i * 100 / count);
  return percents;
}

// Reads the period as the program left it; 0 is the stopped state these tests expect outside a
// pending clean-up.
std::int64_t CleanupPeriod() {
  return frame::NumberProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod);
}

class PatchInstallationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen();
    // Resetting first clears windows and settings left by an earlier test before the run directory
    // and libraries are set.
    frame::testing::ResetRuntime();
    frame::SetRunDirectoryForTesting(run_.Text());
    frame::InitialiseRuntime({ArchiveLibrary()}, {InstallationWindow()});
    // With manual timers the clean-up fires only through TickTimer, so the test chooses when
    // deletion happens.
    frame::testing::SetManualTimers(true);
    frame::testing::SetMessageBoxAnswerer(
        [this](const text::Text& text, std::int32_t buttons, const text::Text& title) {
          // Takes a snapshot when the box appears and answers OK at once, which lets the test see
          // that the archive and timer are untouched until the message closes.
          g_seen.boxes.push_back({text, buttons, title, fs::exists(Archive()), CleanupPeriod()});
          return frame::kAnswerOk;
        });
    frame::LoadWindow(kMainWindow);
  }
  void TearDown() override { frame::testing::ResetRuntime(); }

  fs::path Archive() const { return run_.Path() / "update.zip"; }

  TempDirectory run_;
};

}  // namespace

TEST_F(PatchInstallationTest, APatchIsUnpackedAnnouncedAndItsArchiveDeletedAfterTheMessage) {
  WriteFile(Archive(), MakeZip({{.name = "cards.cdb", .data = "cards"},
                                {.name = "卡图.txt", .data = "pics"},
                                {.name = "strings.conf", .data = "strings"}}));
  EXPECT_EQ(PatchInstallationCheck(), PatchInstallation::Installed);

  // Three entries give the shares 0, 33 and 66, one per entry, then 100 once the run completes.
  EXPECT_EQ(g_seen.percents, (std::vector<std::int32_t>{0, 33, 66, 100}));
  ASSERT_EQ(g_seen.boxes.size(), 1u);
  EXPECT_EQ(g_seen.boxes[0].text, "补丁安装完成！");
  EXPECT_EQ(g_seen.boxes[0].buttons, frame::kButtonsOk);
  EXPECT_EQ(g_seen.boxes[0].title, "提示");
  EXPECT_TRUE(g_seen.boxes[0].archiveThere) << "the archive stays while the message shows";
  EXPECT_EQ(g_seen.boxes[0].cleanupPeriod, 0) << "the clean-up waits for the message to close";
  EXPECT_EQ(ReadFile(run_.Path() / "cards.cdb"), "cards");
  EXPECT_EQ(ReadFile(run_.Path() / u8"卡图.txt"), "pics");

  // Only after the box returned is the timer running, at 500, ready to delete the archive.
  EXPECT_EQ(CleanupPeriod(), 500);
  EXPECT_TRUE(fs::exists(Archive()));
  EXPECT_TRUE(frame::testing::TickTimer(kMainWindow, kCleanupTimer));
  EXPECT_FALSE(fs::exists(Archive()));
  EXPECT_EQ(CleanupPeriod(), 0) << "one tick per start";
  // TickTimer reports whether the timer was running, so false here shows the first tick stopped
  // it.
  EXPECT_FALSE(frame::testing::TickTimer(kMainWindow, kCleanupTimer));
  EXPECT_EQ(ReadFile(run_.Path() / "cards.cdb"), "cards") << "only the archive goes";
}

TEST_F(PatchInstallationTest, AnArchiveThatGivesNoCompleteRunStays) {
  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    std::vector<std::int32_t> percents;
  };
  // A run that fails at an entry ends with that entry's share, never with 100, so a patch
  // that was not wholly unpacked is neither announced nor deleted.
  const std::vector<Case> cases = {
      {"an error page saved as the archive",
       std::vector<uint8_t>{'<', 'h', 't', 'm', 'l', '>', '5',  '0',  '2',  ' ', 'B',
                            'a', 'd', ' ', 'G', 'a', 't', 'e',  'w',  'a',  'y', '<',
                            '/', 'h', 't', 'm', 'l', '>', '\n', '\n', '\n', '\n'},
       {0}},
      {"an archive without entries", MakeZip({}), {0}},
      {"a second entry that cannot be written",
       MakeZip({{.name = "a.cdb", .data = "a"},
                {.name = "missing/b.cdb", .data = "b"},
                {.name = "c.cdb", .data = "c"}}),
       {0, 33}},
      // With 100 entries or more, the share of the last one is 99.
      {"the last of 120 entries that cannot be written", LastEntryUnwritable(120),
       PercentsUpTo(120)},
  };
  // All cases share one loaded window, so each clears g_seen and overwrites the archive instead of
  // restarting the runtime.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen = Seen();
    WriteFile(Archive(), c.archive);
    EXPECT_EQ(PatchInstallationCheck(), PatchInstallation::Failed);
    EXPECT_EQ(g_seen.percents, c.percents);
    EXPECT_TRUE(g_seen.boxes.empty());
    // A period of 0 with the archive present: a failed run neither schedules nor performs the
    // deletion.
    EXPECT_EQ(CleanupPeriod(), 0);
    EXPECT_TRUE(fs::exists(Archive()));
  }
}

TEST_F(PatchInstallationTest, NoArchiveNoExtraction) {
  EXPECT_EQ(PatchInstallationCheck(), PatchInstallation::NoArchive);
  EXPECT_TRUE(g_seen.percents.empty());
  EXPECT_TRUE(g_seen.boxes.empty());
  EXPECT_EQ(CleanupPeriod(), 0);
}

TEST_F(PatchInstallationTest, ADeletionThatFailsIsNotRepeated) {
  fs::create_directory(Archive());  // a folder counts as the archive and cannot be deleted
  // Started by hand, since no installation runs here to start it.
  frame::SetProperty(kMainWindow, kCleanupTimer, frame::Property::TimerPeriod, 500);
  EXPECT_TRUE(frame::testing::TickTimer(kMainWindow, kCleanupTimer));
  EXPECT_TRUE(fs::exists(Archive()));
  // The period falls to 0 although the archive remains, so a later tick would not try again.
  EXPECT_EQ(CleanupPeriod(), 0);
}

TEST_F(PatchInstallationTest, AnArchiveControlThatIsNotLoadedIsFatal) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary rather
  // than a fork of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteFile(Archive(), MakeZip({{.name = "a.cdb", .data = "a"}}));
  // The child rebuilds the runtime without the archive library, so ZIP压缩1 is never made; its
  // answerer prints the box text to stderr, where the expected message is matched, and the exit
  // code must be 255.
  EXPECT_EXIT(
      {
        // Without the archive control's library the control is never made.
        frame::testing::ResetRuntime();
        frame::InitialiseRuntime({}, {InstallationWindow()});
        frame::testing::SetMessageBoxAnswerer(
            [](const text::Text& text, std::int32_t, const text::Text&) {
              std::fprintf(stderr, "%s\n", text.c_str());
              return frame::kAnswerOk;
            });
        frame::LoadWindow(kMainWindow);
        PatchInstallationCheck();
      },
      ::testing::ExitedWithCode(255), "指定窗口或窗口组件不存在或尚未载入");
  // Checked in the parent after the child ended: nothing was extracted into the run directory.
  EXPECT_FALSE(fs::exists(run_.Path() / "a.cdb"));
}
