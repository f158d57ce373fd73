// End to end on a real X server: the updater's window as a person meets it, under Xvfb with no
// window manager (as the demo runs it), driven by xdotool's pointer and keys. The category
// list opens when the pointer comes onto the box and closes like a drop-down: on a press
// outside it, which then acts on what it was aimed at, and on Escape.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/Process.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"
#include "tests/support/Processes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A program running beside the test; killed at the end of the scope unless it has ended.
// `handOver`, when not -1, becomes the program's descriptor 3.
class Background {
 public:
  // The given variables take the place of the test's own (QT_QPA_PLATFORM, DISPLAY).
  Background(const std::vector<std::string>& argv, const Environment& environment,
             const fs::path& directory, int handOver = -1)
      : pid_(StartChild(argv, directory, EnvironmentWith(environment), -1, -1, handOver)) {}
  // Asked to end first, so that the X server takes its socket and lock out of /tmp; killed
  // only when it does not end by itself.
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (WaitForEnd(10) == -1 && pid_ > 0) EndProcess(pid_);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits up to `seconds` for the program to end; its exit code, or -1 while it still runs
  // (128 + n when signal n ended it).
  int WaitForEnd(int seconds) {
    if (pid_ <= 0) return -1;
    const std::optional<int> code = WaitForExit(pid_, seconds);
    if (code) pid_ = -1;
    return code.value_or(-1);
  }

 private:
  pid_t pid_ = -1;
};

// A top-level window on the screen.
struct ScreenWindow {
  std::string id;
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "xwininfo"}) {
      if (!OnPath(program)) {
        GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
      }
    }
    // Xvfb picks a free display and writes its number once clients can connect. It listens
    // only on the abstract socket, which belongs to the test's own network, and so leaves no
    // socket in /tmp.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    xvfb_ = std::make_unique<Background>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-nolisten", "unix",
                                 "-screen", "0", "1024x768x24"},
        Environment{}, fs::path(), fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;

    std::string error;
    server_ = SampleServer::Start(ServerOptions{}, error);
    ASSERT_NE(server_, nullptr) << error;
    run_ = UpdaterRunDirectory::Make(error);
    ASSERT_NE(run_, nullptr) << error;
    fs::copy_file(Program(), run_->Path() / "update.exe", fs::copy_options::overwrite_existing);
    updater_ = std::make_unique<Background>(
        std::vector<std::string>{(run_->Path() / "update.exe").string()},
        Environment{{"DISPLAY", display_},
                    {"QT_QPA_PLATFORM", "xcb"},
                    {"SSL_CERT_FILE", server_->CaFile()}},
        run_->Path());
    ASSERT_TRUE(WaitUntil([&] { return FindMain(); }, 60)) << Windows();
  }

  void TearDown() override {
    updater_.reset();
    xvfb_.reset();
  }

  // The program the test starts as "update.exe".
  virtual const char* Program() const { return E2E_SCREEN_UPDATER; }

  std::string X(std::vector<std::string> argv) const {
    ProcessResult result = RunProcess(argv, fs::path(), {{"DISPLAY", display_}}, 20);
    return result.output;
  }

  // Every viewable top-level window: with no window manager, the children of the root.
  std::vector<ScreenWindow> ViewableWindows() const {
    std::vector<ScreenWindow> windows;
    std::istringstream lines(X({"xwininfo", "-root", "-children"}));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string id;
      words >> id;
      if (id.rfind("0x", 0) != 0) continue;
      std::istringstream info(X({"xwininfo", "-id", id}));
      ScreenWindow window;
      window.id = id;
      bool viewable = false;
      for (std::string field; std::getline(info, field);) {
        auto number = [&](const char* label, int& value) {
          const std::size_t at = field.find(label);
          if (at != std::string::npos) value = std::atoi(field.c_str() + at + strlen(label));
        };
        number("Absolute upper-left X:", window.x);
        number("Absolute upper-left Y:", window.y);
        number("Width:", window.width);
        number("Height:", window.height);
        if (field.find("Map State: IsViewable") != std::string::npos) viewable = true;
      }
      if (!viewable) continue;
      window.name = X({"xdotool", "getwindowname", id});
      while (!window.name.empty() && window.name.back() == '\n') window.name.pop_back();
      windows.push_back(window);
    }
    return windows;
  }

  std::string Windows() const {
    std::string text = "windows on the screen:";
    for (const ScreenWindow& w : ViewableWindows()) {
      text += "\n  " + w.id + " \"" + w.name + "\" " + std::to_string(w.width) + "x" +
              std::to_string(w.height) + "+" + std::to_string(w.x) + "+" + std::to_string(w.y);
    }
    return text;
  }

  bool FindMain() {
    for (const ScreenWindow& w : ViewableWindows()) {
      if (w.name.find("Varno") != std::string::npos) {
        main_ = w;
        return true;
      }
    }
    return false;
  }

  // The category list: a window whose top-left corner lies at the box's lower-left one.
  bool ListOpen() const {
    for (const ScreenWindow& w : ViewableWindows()) {
      if (w.x == main_.x + kBox.x && w.y == main_.y + kBox.y + kBox.height) return true;
    }
    return false;
  }

  bool BoxShown(const std::string& title) const {
    for (const ScreenWindow& w : ViewableWindows()) {
      if (w.name == title && w.id != main_.id) return true;
    }
    return false;
  }

  struct Place {
    int x, y, width, height;
  };
  static constexpr Place kBox = {56, 300, 184, 38};
  static constexpr Place kStart = {250, 294, 160, 51};
  static constexpr Place kClose = {399, 280, 16, 16};

  void MoveOnto(const Place& place) {
    X({"xdotool", "mousemove", std::to_string(main_.x + place.x + place.width / 2),
       std::to_string(main_.y + place.y + place.height / 2)});
  }
  void MoveTo(int x, int y) { X({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }
  void Click() { X({"xdotool", "click", "1"}); }
  void Key(const std::string& key) { X({"xdotool", "key", key}); }

  // Moves the pointer off the box and onto it, which opens the list.
  void OpenList() {
    MoveTo(main_.x + 300, main_.y + 420);
    MoveOnto(kBox);
    ASSERT_TRUE(WaitUntil([&] { return ListOpen(); }, 10)) << Windows();
  }

  std::unique_ptr<Background> xvfb_;
  std::string display_;
  std::unique_ptr<SampleServer> server_;
  std::unique_ptr<UpdaterRunDirectory> run_;
  std::unique_ptr<Background> updater_;
  ScreenWindow main_;
};

TEST_F(Screen, TheListClosesOnAPressOutsideAndOnEscape) {
  // A press on the desktop beside the window closes the list.
  OpenList();
  MoveTo(1000, 700);
  Click();
  EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); }, 10)) << Windows();

  // A press on the window's own panel, away from every control, does too.
  OpenList();
  MoveTo(main_.x + 300, main_.y + 420);
  Click();
  EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); }, 10)) << Windows();

  OpenList();
  Key("Escape");
  EXPECT_TRUE(WaitUntil([&] { return !ListOpen(); }, 10)) << Windows();
  EXPECT_EQ(updater_->WaitForEnd(0), -1);
}

TEST_F(Screen, APressOnTheStartButtonWhileTheListIsOpenActsOnIt) {
  OpenList();
  MoveOnto(kStart);
  Click();
  const std::string title = Utf8(u8"提示");
  ASSERT_TRUE(WaitUntil([&] { return BoxShown(title); }, 10)) << Windows();
  EXPECT_FALSE(ListOpen()) << Windows();
  // Nothing is chosen, so the box asks for a category; Escape closes it.
  Key("Escape");
  EXPECT_TRUE(WaitUntil([&] { return !BoxShown(title); }, 10)) << Windows();
  EXPECT_EQ(updater_->WaitForEnd(0), -1);
}

TEST_F(Screen, APressOnTheCloseButtonWhileTheListIsOpenEndsTheProgram) {
  OpenList();
  MoveOnto(kClose);
  Click();
  EXPECT_EQ(updater_->WaitForEnd(20), 0) << Windows();
}

#ifdef E2E_RELEASE_UPDATER
// The program as scripts/release builds it, a local test build for the end-to-end port: no
// probe, no testing library, nothing between it and the screen but the X server.
class ShippedProgram : public Screen {
 protected:
  const char* Program() const override { return E2E_RELEASE_UPDATER; }

  // The ELF file at `path` keeps what the loader needs and neither its symbol table nor its
  // debugging information.
  static void ExpectStripped(const fs::path& path) {
    const ProcessResult sections = RunProcess({"readelf", "-S", "-W", path.string()}, {}, {}, 20);
    ASSERT_EQ(sections.exitCode, 0) << sections.output << sections.errors;
    EXPECT_NE(sections.output.find(".dynsym"), std::string::npos) << path << sections.output;
    EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << path << sections.output;
    EXPECT_EQ(sections.output.find(".debug_"), std::string::npos) << path << sections.output;
  }
};

TEST_F(ShippedProgram, FetchesTheListShowsTheWindowWritesTheStrippedEngineAndEndsOnClose) {
  ExpectStripped(run_->Path() / "update.exe");
  const std::vector<AccessLogEntry> lists = server_->Gets("/up.txt");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].status, 200);

  // The engine library it wrote for the downloads is the stripped one, and it loads.
  const fs::path library = run_->Path() / "xldl.dll";
  ExpectStripped(library);
  void* engine = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << ::dlerror();
  for (const char* call : {"XL_Init", "XL_CreateTask", "XL_StartTask", "XL_QueryTaskInfoEx"}) {
    EXPECT_NE(::dlsym(engine, call), nullptr) << call;
  }
  ::dlclose(engine);

  MoveOnto(kClose);
  Click();
  EXPECT_EQ(updater_->WaitForEnd(20), 0) << Windows();
}
#endif

}  // namespace
}  // namespace e2e
