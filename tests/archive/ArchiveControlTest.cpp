// The archive control's library: notify entry, control type and window, its painting, and the
// extract command with its progress events, on a small window of the tests' own.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveControlType.h"
#include "archive/ArchiveControlWindow.h"
#include "archive/ArchiveLibrary.h"
#include "archive/ExtractZip.h"
#include "platform/frame/CwndTesting.h"
#include "platform/frame/FrameTesting.h"
#include "platform/frame/LibraryCommandCall.h"
#include "platform/frame/MessageBox.h"
#include "platform/frame/Program.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ZipFixture.h"

namespace fs = std::filesystem;
using archive_test::EntrySpec;
using archive_test::MakeZip;

namespace {

// Ids of the test window, its own control entry and the archive control; Control() and the
// progress handler look the control up by the first and last.
constexpr frame::WindowId kWindow = 0x52010009;
constexpr frame::ControlId kSelf = 0x06010009;
constexpr frame::ControlId kArchive = 0x1601E72B;

// What the progress handler sees, and what it answers.
struct Handler {
  // Static so the plain function in the event table can reach them; SetUp clears them, and -1
  // means that no event matches.
  static inline std::vector<std::int32_t> percents;
  static inline int answerFalseAt = -1;    // the event at which it answers false
  static inline int answerTrueAt = -1;     // the event at which it answers true
  static inline int destroyWindowAt = -1;  // the event at which it destroys the control's window

  static void OnProgress(frame::EventRecord& record) {
    // The event's index is the number of events seen before it, so the first event is 0.
    const int event = static_cast<int>(percents.size());
    EXPECT_EQ(record.argumentCount, 1);
    percents.push_back(record.arguments[0]);
    if (event == answerFalseAt || event == answerTrueAt) {
      // Setting hasResult hands the frame an answer, 1 for true and 0 for false; other events
      // leave the answer unset.
      record.hasResult = 1;
      record.result = event == answerTrueAt ? 1 : 0;
    }
    if (event == destroyWindowAt) {
      // Destroys the control window while the extraction that raised the event is still running.
      auto* control = reinterpret_cast<ArchiveControlWindow*>(
          frame::SystemNotify(frame::kNotifyControlObject, kWindow, kArchive));
      control->DestroyWindow();
    }
  }
};

// One window holding a single 32x24 archive control at (64, 40), with the extraction progress
// event bound to the handler.
frame::WindowDescription TestWindow() {
  frame::WindowDescription window;
  window.id = kWindow;
  window.selfId = kSelf;
  window.title = "archive";
  window.width = 200;
  window.height = 120;
  frame::ControlDescription archive;
  archive.name = "ZIP压缩1";
  archive.kind = frame::ControlKind::LibraryControl;
  archive.id = kArchive;
  archive.left = 64;
  archive.top = 40;
  archive.width = 32;
  archive.height = 24;
  archive.libraryType = kArchiveControlTypeCode;
  archive.events = {{kExtractionProgressEvent, &Handler::OnProgress}};
  window.controls = {archive};
  return window;
}

// Links the archive library's notify entry and its one control type to the frame.
frame::LinkedLibrary ArchiveLibrary() {
  frame::LinkedLibrary library;
  library.name = "ZIP";
  library.notify = &ArchiveLibraryNotify;
  library.controlTypes = {{kArchiveControlTypeCode, ArchiveControlType().interface}};
  return library;
}

// Asks the frame for the loaded control object; once the control is gone, this call is fatal.
ArchiveControlWindow* Control() {
  return reinterpret_cast<ArchiveControlWindow*>(
      frame::SystemNotify(frame::kNotifyControlObject, kWindow, kArchive));
}

class ArchiveControlTest : public ::testing::Test {
 protected:
  // The runtime is reset before it is initialised, and the window is loaded so that the control
  // exists before each test body runs.
  void SetUp() override {
    Handler::percents.clear();
    Handler::answerFalseAt = Handler::answerTrueAt = Handler::destroyWindowAt = -1;
    frame::testing::ResetRuntime();
    frame::InitialiseRuntime({ArchiveLibrary()}, {TestWindow()});
    frame::LoadWindow(kWindow);
    fs::create_directory(target());
  }
  void TearDown() override {
    frame::testing::ResetRuntime();
    // Pictures added by a painting test are removed so that later tests paint a plain face.
    frame::testing::RemoveBitmapResources();
  }

  std::string archive() const { return dir.Text() + "/update.zip"; }
  std::string target() const { return dir.Text() + "/run"; }

  std::int32_t Extract(const char* archivePath, const char* targetDirectory) {
    const frame::CommandArgument result = frame::CallLibraryCommand(
        &ExtractZip, {frame::ControlReference(kWindow, kArchive), frame::TextArgument(archivePath),
                      frame::TextArgument(targetDirectory)});
    // The command's integer answer sits in the low 32 bits; the high half must be zero.
    EXPECT_EQ(static_cast<std::uint64_t>(result.value) >> 32, 0u);
    return frame::ArgumentInteger(result);
  }
  std::int32_t Extract(const std::vector<EntrySpec>& entries) {
    // Each call rewrites update.zip, so repeated extractions in one test use the latest entries.
    WriteFile(archive(), MakeZip(entries));
    return Extract(archive().c_str(), target().c_str());
  }

  TempDirectory dir;
};

const std::vector<EntrySpec> kThreeFiles = {
    {.name = "a.txt", .data = "A"}, {.name = "b.txt", .data = "B"}, {.name = "c.txt", .data = "C"}};

}  // namespace

TEST_F(ArchiveControlTest, NotifyEntryAndInterfaceCodes) {
  // After SetUp the frame has already handed its entry over, so it equals SystemNotify; codes
  // other than start must answer -1 and leave it unchanged, and start with that same entry answers
  // 0.
  const frame::NotifyEntry handed = FrameNotifyEntry;
  EXPECT_EQ(handed, &frame::SystemNotify) << "the frame hands its entry over with code 1";
  for (std::int32_t code : {0, 2, 6, 2008}) {
    EXPECT_EQ(ArchiveLibraryNotify(code, 1234, 0), -1) << code;
  }
  EXPECT_EQ(FrameNotifyEntry, handed) << "other codes change nothing";
  EXPECT_EQ(ArchiveLibraryNotify(frame::kNotifyStart, reinterpret_cast<std::intptr_t>(handed), 0),
            0);

  // Interface codes 1, 4, 5 and 6 give the control's functions; the codes between and around them
  // give null.
  EXPECT_EQ(ArchiveControlInterface(1), reinterpret_cast<void*>(&CreateArchiveControl));
  EXPECT_EQ(ArchiveControlInterface(4), reinterpret_cast<void*>(&ArchiveControlPropertyChanged));
  EXPECT_EQ(ArchiveControlInterface(5), reinterpret_cast<void*>(&ArchiveControlGetPropertyData));
  EXPECT_EQ(ArchiveControlInterface(6), reinterpret_cast<void*>(&ArchiveControlGetProperty));
  for (std::int32_t code : {0, 2, 3, 7}) EXPECT_EQ(ArchiveControlInterface(code), nullptr) << code;

  // outText starts as a non-null value pointing at itself, so the check below proves the call
  // writes null.
  void* outText = &outText;
  EXPECT_EQ(ArchiveControlPropertyChanged(0, 8, nullptr, &outText), 0);
  EXPECT_EQ(outText, nullptr);
  EXPECT_EQ(ArchiveControlGetPropertyData(0), 0);

  const ArchiveControlTypeRecord& type = ArchiveControlType();
  EXPECT_STREQ(type.name, "ZIP压缩");
  EXPECT_STREQ(type.englishName, "ZIP");
  EXPECT_EQ(type.stateFlags, 0x8040u);
  EXPECT_EQ(type.propertyCount, 0);
  EXPECT_EQ(type.interface, &ArchiveControlInterface);
}

TEST_F(ArchiveControlTest, TheControlIsABorderedChildWindowOfItsWindow) {
  ArchiveControlWindow* control = Control();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->windowId, kWindow);
  EXPECT_EQ(control->controlId, kArchive);
  EXPECT_TRUE(IsWindow(control->GetSafeHwnd()));
  // A 32x24 control with a one-pixel border on each side leaves a 30x22 client area.
  RECT client;
  control->GetClientRect(&client);
  EXPECT_EQ(client.right, 30);
  EXPECT_EQ(client.bottom, 22);
  // The control neither shows nor hides itself: without WS_VISIBLE it stays hidden.
  EXPECT_FALSE(frame::testing::IsWindowVisible(control->GetSafeHwnd()));
}

TEST_F(ArchiveControlTest, AWindowThatCannotBeMadeGivesNoControl) {
  // Passing the address of a fixture member, which is no window, or 0 in the fourth place makes
  // creation fail and answer 0.
  const std::intptr_t notLive = reinterpret_cast<std::intptr_t>(&dir);
  EXPECT_EQ(CreateArchiveControl(0, 0, 0, notLive, 0, 0, 0, 0, 32, 24, kWindow, kArchive, 0, 0), 0);
  EXPECT_EQ(CreateArchiveControl(0, 0, 0, 0, 0, 0, 0, 0, 32, 24, kWindow, kArchive, 0, 0), 0);
}

TEST_F(ArchiveControlTest, DestroyingTheWindowTellsTheFrame) {
  ArchiveControlWindow* control = Control();
  ASSERT_NE(control, nullptr);
  const HWND window = control->GetSafeHwnd();
  // DestroyWindow both removes the window and deletes the object, so control is only looked at
  // afterwards through IsLive.
  EXPECT_TRUE(control->DestroyWindow());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ArchiveControlWindow::IsLive(control)) << "the object deletes itself";
  // The frame has forgotten the object: asking for it is fatal.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        frame::testing::SetMessageBoxAnswerer(
            [](const text::Text& text, std::int32_t, const text::Text&) {
              std::fprintf(stderr, "%s\n", text.c_str());
              return frame::kAnswerOk;
            });
        Control();
      },
      ::testing::ExitedWithCode(255), "指定窗口或窗口组件不存在或尚未载入");
}

TEST_F(ArchiveControlTest, PaintsAFlatFaceInsideItsBorder) {
  const HWND window = Control()->GetSafeHwnd();
  const COLORREF face = RGB(212, 208, 200);
  // The border is black at the outer corners (0, 0) and (31, 23); every pixel inside, from (1, 1)
  // to (30, 22), is the face colour.
  EXPECT_EQ(frame::testing::WindowPixel(window, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(frame::testing::WindowPixel(window, 31, 23), RGB(0, 0, 0));
  EXPECT_EQ(frame::testing::WindowPixel(window, 1, 1), face);
  EXPECT_EQ(frame::testing::WindowPixel(window, 16, 12), face);
  EXPECT_EQ(frame::testing::WindowPixel(window, 30, 22), face);
}

TEST_F(ArchiveControlTest, APictureResourceIsCentredInTheFace) {
  const HWND window = Control()->GetSafeHwnd();
  const COLORREF face = RGB(212, 208, 200);
  const COLORREF red = RGB(255, 0, 0);
  // A 10x8 picture in the 30x22 client area starts at (10, 7), one further for the border.
  frame::testing::AddBitmapResource(104, 10, 8, red);
  EXPECT_EQ(frame::testing::WindowPixel(window, 11, 8), red);
  EXPECT_EQ(frame::testing::WindowPixel(window, 20, 15), red);
  EXPECT_EQ(frame::testing::WindowPixel(window, 10, 8), face);
  EXPECT_EQ(frame::testing::WindowPixel(window, 21, 15), face);
  // A larger picture starts left of and above the client area and is cut at the border.
  frame::testing::AddBitmapResource(104, 40, 30, red);
  EXPECT_EQ(frame::testing::WindowPixel(window, 1, 1), red);
  EXPECT_EQ(frame::testing::WindowPixel(window, 0, 0), RGB(0, 0, 0));
}

TEST_F(ArchiveControlTest, ProgressEventsCarryThePercentage) {
  struct Case {
    const char* name;
    std::vector<EntrySpec> entries;
    std::int32_t result;
    std::vector<std::int32_t> percents;
  };
  // One event comes before the first entry and one after each entry; each carries entries done
  // over the total, truncated: with seven entries, after four of them 400/7 is about 57.1, giving
  // 57.
  const std::vector<Case> cases = {
      {"three files", kThreeFiles, 1, {0, 33, 66, 100}},
      {"one file", {{.name = "a.txt", .data = "A"}}, 1, {0, 100}},
      {"seven files: the division comes first",
       std::vector<EntrySpec>(7, {.name = "x.txt"}),
       1,
       {0, 14, 28, 42, 57, 71, 85, 100}},
      // A failed run never reads as complete: its end event carries the failed entry's share.
      {"the second entry cannot be written",
       {{.name = "a.txt", .data = "A"}, {.name = "no/b.txt", .data = "B"}, {.name = "c.txt"}},
       0,
       {0, 33}},
      {"no entries", {}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handler::percents.clear();
    EXPECT_EQ(Extract(c.entries), c.result);
    EXPECT_EQ(Handler::percents, c.percents);
  }
  // c.txt still holds C from the first case: the failed case stopped at its second entry and never
  // wrote its own empty c.txt.
  EXPECT_EQ(ReadFile(fs::path(target()) / "c.txt"), "C");
}

// An end record whose count disagrees with the central directory (a 16-bit count that wrapped,
// or one set to hide entries): the run fails at the first entry the two disagree on, against
// the larger number, and never reaches 100. The archive comes from another writer.
TEST_F(ArchiveControlTest, AnEndRecordCountThatDisagreesWithTheDirectoryFailsTheRun) {
  // Five deflated entries, each holding its name's letter repeated fifty times, built by an
  // outside zip writer.
  const std::vector<uint8_t> five = archive_test::PythonZip(
      "for n in 'abcde':\n"
      "    z.writestr(n + '.txt', n * 50, compress_type=zipfile.ZIP_DEFLATED)\n");
  // Count 7 shows percents taken against the larger number: after the fifth and last entry 500/7
  // gives 71, and the run then fails looking for a sixth. Count 2 writes two entries, reaching 40
  // against five, then fails.
  const struct {
    std::uint16_t count;
    std::int32_t result;
    std::vector<std::int32_t> percents;
    int written;
  } cases[] = {
      {5, 1, {0, 20, 40, 60, 80, 100}, 5},
      {0, 0, {0}, 0},
      {2, 0, {0, 20, 40}, 2},
      {4, 0, {0, 20, 40, 60, 80}, 4},
      {7, 0, {0, 14, 28, 42, 57, 71}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    TempDirectory run;
    std::vector<uint8_t> zip = five;
    // Only the copy's end-record count changes; the central directory still lists five entries.
    archive_test::SetRecordedCount(zip, c.count);
    WriteFile(archive(), zip);
    Handler::percents.clear();
    EXPECT_EQ(Extract(archive().c_str(), run.Text().c_str()), c.result);
    EXPECT_EQ(Handler::percents, c.percents);
    for (int i = 0; i < 5; ++i) {
      const std::string name(1, static_cast<char>('a' + i));
      EXPECT_EQ(fs::exists(run.Path() / (name + ".txt")), i < c.written) << name;
    }
    EXPECT_EQ(ReadFile(archive()), std::string(zip.begin(), zip.end())) << "the archive is kept";
  }
}

TEST_F(ArchiveControlTest, FailuresBeforeTheCount) {
  // A missing archive answers -1 after the 0% event, while a file that is not a ZIP answers 0;
  // both fail before any entry is counted.
  EXPECT_EQ(Extract(archive().c_str(), target().c_str()), -1) << "no archive";
  EXPECT_EQ(Handler::percents, std::vector<std::int32_t>{0});

  Handler::percents.clear();
  WriteFile(archive(), std::vector<uint8_t>(100, '<'));
  EXPECT_EQ(Extract(archive().c_str(), target().c_str()), 0) << "not a ZIP archive";
  EXPECT_EQ(Handler::percents, std::vector<std::int32_t>{0});

  Handler::percents.clear();
  // A null text answers -1 before the first event is raised.
  EXPECT_EQ(Extract(nullptr, target().c_str()), -1) << "a missing text";
  EXPECT_EQ(Extract(archive().c_str(), nullptr), -1);
  EXPECT_TRUE(Handler::percents.empty()) << "a missing text raises no event";
}

TEST_F(ArchiveControlTest, AHandlerAnsweringFalseStopsTheRun) {
  // A false answer to the 0% event still lets the first entry be written and then stops quietly:
  // no later event, no b.txt, and the command still answers 1.
  Handler::answerFalseAt = 0;
  EXPECT_EQ(Extract(kThreeFiles), 1);
  EXPECT_EQ(Handler::percents, std::vector<std::int32_t>{0});
  EXPECT_TRUE(fs::exists(fs::path(target()) / "a.txt"));
  EXPECT_FALSE(fs::exists(fs::path(target()) / "b.txt"));

  Handler::percents.clear();
  Handler::answerFalseAt = -1;
  Handler::answerTrueAt = 0;
  EXPECT_EQ(Extract(kThreeFiles), 1);
  EXPECT_EQ(Handler::percents, (std::vector<std::int32_t>{0, 33, 66, 100}));
}

TEST_F(ArchiveControlTest, TheLatestReportedPathIsKept) {
  EXPECT_EQ(Extract(kThreeFiles), 1);
  ASSERT_NE(LastExtractedPath.Text(), nullptr);
  // The path joins the target, exactly as passed, with a backslash and the last entry's name, and
  // a second run replaces it.
  EXPECT_EQ(std::string(LastExtractedPath.Text()), target() + "\\c.txt");
  EXPECT_EQ(Extract(archive().c_str(), (dir.Text() + "/elsewhere").c_str()), 1);
  EXPECT_EQ(std::string(LastExtractedPath.Text()), dir.Text() + "/elsewhere\\c.txt");
}

TEST_F(ArchiveControlTest, NoEventOnceTheControlsWindowIsGone) {
  // The handler destroys the control during the first event; the later events are dropped, but
  // every entry is still written and the command answers 1.
  Handler::destroyWindowAt = 0;
  EXPECT_EQ(Extract(kThreeFiles), 1);
  EXPECT_EQ(Handler::percents, std::vector<std::int32_t>{0});
  EXPECT_EQ(ReadFile(fs::path(target()) / "c.txt"), "C") << "the extraction goes on";
}

TEST_F(ArchiveControlTest, WithoutTheFramesEntryNoEventIsRaised) {
  const frame::NotifyEntry handed = FrameNotifyEntry;
  // With the entry cleared, a reference that carries only the control type still extracts every
  // file, raising no event and leaving LastFrameNotifyResult at 0.
  FrameNotifyEntry = nullptr;
  WriteFile(archive(), MakeZip(kThreeFiles));
  frame::CommandArgument reference;
  reference.type = kArchiveControlTypeCode;
  const frame::CommandArgument result = frame::CallLibraryCommand(
      &ExtractZip,
      {reference, frame::TextArgument(archive().c_str()), frame::TextArgument(target().c_str())});
  // Restored at once, before the checks, so later tests see the frame's entry.
  FrameNotifyEntry = handed;
  EXPECT_EQ(frame::ArgumentInteger(result), 1);
  EXPECT_EQ(LastFrameNotifyResult, 0);
  EXPECT_TRUE(Handler::percents.empty());
  EXPECT_EQ(ReadFile(fs::path(target()) / "c.txt"), "C");
}

TEST_F(ArchiveControlTest, AControlThatIsNotLoadedIsFatalBeforeAnyFileIsTouched) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteFile(archive(), MakeZip(kThreeFiles));
  frame::CommandArgument notLoaded;
  // The window id fills the low 32 bits and a control id other than kArchive fills the high 32,
  // naming a control the window does not have.
  notLoaded.value =
      static_cast<std::int64_t>(std::uint64_t{kWindow} | (std::uint64_t{0x1601E7FF} << 32));
  notLoaded.type = kArchiveControlTypeCode;
  EXPECT_EXIT(
      {
        frame::testing::SetMessageBoxAnswerer(
            [](const text::Text& text, std::int32_t, const text::Text&) {
              std::fprintf(stderr, "%s\n", text.c_str());
              return frame::kAnswerOk;
            });
        frame::CallLibraryCommand(&ExtractZip, {notLoaded, frame::TextArgument(archive().c_str()),
                                                frame::TextArgument(target().c_str())});
      },
      ::testing::ExitedWithCode(255), "指定窗口或窗口组件不存在或尚未载入");
  // The child shares the disk, so a missing a.txt shows it died before extracting anything.
  EXPECT_FALSE(fs::exists(fs::path(target()) / "a.txt"));
}
