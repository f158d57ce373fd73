// End to end: the updater started from folders a user may have. It works in the folder that
// holds it or not at all, its engine library appears whole or not at all, a damaged library
// is the fatal error of the first engine call, and the self-update works from every folder
// the updater accepts.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/FileAttributes.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`, as paths relative to it, sorted.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    entries.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool Hidden(const fs::path& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// The sample server and a run directory, kept when the test fails. The server holds the lock
// that every run of "update.exe" on this machine takes.
class RunDirectory : public ::testing::Test {
 protected:
  void Serve(const ServerOptions& options = {}) {
    std::string error;
    server = SampleServer::Start(options, error);
    ASSERT_NE(server, nullptr) << error;
  }
  // A new run directory (named `name` when given) holding `updater` as "update.exe".
  void NewRun(const std::string& name = "", const char* updater = E2E_UPDATER) {
    std::string error;
    run = name.empty() ? UpdaterRunDirectory::Make(error)
                       : UpdaterRunDirectory::MakeNamed(name, error);
    ASSERT_NE(run, nullptr) << error;
    fs::copy_file(updater, run->Path() / "update.exe", fs::copy_options::overwrite_existing);
  }

  std::unique_ptr<SampleServer> server;
  std::unique_ptr<UpdaterRunDirectory> run;
};

// Each name maps to another folder when its unusable characters become "?" or its "\" a
// separator; that folder exists, so a program that went there would seem to work.
TEST_F(RunDirectory, AFolderTheUpdaterCannotNameIsRefusedAndNothingIsWritten) {
  struct Case {
    std::string name;
    std::string lookalike;  // the folder the name would wrongly lead to
    std::string shown;      // how the box names the run directory's own part
    std::string why;
  };
  const std::string unusable = Utf8(u8"文件夹的路径中有本程序不能使用的字符（以“□”标出：");
  const Case cases[] = {
      {Utf8(u8"M\u00f6nch"), "M?nch", Utf8(u8"M□nch"), unusable + "U+00F6"},
      {Utf8(u8"\ud55c\uae00"), "??", Utf8(u8"□□"), unusable + Utf8(u8"U+D55C、U+AE00")},
      {Utf8(u8"\u00a5"), "?", Utf8(u8"□"), unusable + "U+00A5"},
      {Utf8(u8"\u30fb"), "?", Utf8(u8"□"), unusable + "U+30FB"},
      {"\xE9t\xE9", "?t?", Utf8(u8"□t□"), Utf8(u8"文件夹的路径中有不能识别的文字编码")},
      {"a\\b", "a/b", "a\\b", Utf8(u8"文件夹的名称中有“\\”")},
  };
  // Not asked for, but its lock keeps other runs' "taskkill /im update.exe" away.
  ASSERT_NO_FATAL_FAILURE(Serve());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookalike);
    ASSERT_NO_FATAL_FAILURE(NewRun(c.name));
    const fs::path container = run->Path().parent_path();
    fs::create_directories(container / c.lookalike);
    const std::vector<std::string> before = Listing(container);

    const RunResult result = run->Run("");
    ASSERT_TRUE(result.ended) << result.errors;
    EXPECT_EQ(result.exitCode, 255) << result.output << result.errors;
    const std::string box =
        Utf8(u8"message_box=错误|运行时出错!\n更新程序不能在这个文件夹中运行：\n") +
        container.string() + "/" + c.shown + "\n" + c.why;
    EXPECT_NE(result.output.find(box), std::string::npos) << result.output;
    EXPECT_TRUE(result.Values("title").empty()) << "no window: " << result.output;
    EXPECT_EQ(Listing(container), before);
  }
}

// Without /proc (a bare chroot) the executable is found by the path it was started by. The
// run happens in a mount namespace of its own whose root is read-only but for the run
// directory, so an updater that lost its way cannot write into the machine's root.
TEST_F(RunDirectory, WithoutProcTheUpdaterStillWorksInItsOwnFolder) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers read their options and the process's threads from /proc";
#endif
  std::string whyNot;
  const std::vector<std::string> launcher = WithoutProcLauncher(whyNot);
  if (launcher.empty()) GTEST_SKIP() << whyNot;
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_NO_FATAL_FAILURE(NewRun());
  run->SetLauncher(launcher);

  const RunResult result = run->Run(server->CaFile());
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(result.Value("items"), "6") << result.output;
  EXPECT_TRUE(ReadFile(run->Path() / "xldl.dll") == ReadFile(E2E_ENGINE_LIBRARY))
      << "not the library";
}

// A first start ended by the file size limit while it writes the engine library, as a full
// disk or a kill would end it: the next start finds no half library and writes it whole.
TEST_F(RunDirectory, AFirstStartEndedWhileWritingTheLibraryLeavesNothingTheNextStartKeeps) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  ASSERT_NO_FATAL_FAILURE(NewRun());
  const fs::path dir = run->Path();
  const std::string library = ReadFile(E2E_ENGINE_LIBRARY);
  ASSERT_GT(library.size(), 40000u);

  run->SetLauncher({"prlimit", "--fsize=" + std::to_string(library.size() / 2), "--core=0", "--"});
  const RunResult cut = run->Run(server->CaFile());
  ASSERT_TRUE(cut.ended) << cut.errors;
  EXPECT_EQ(cut.exitCode, 128 + SIGXFSZ) << cut.output << cut.errors;
  EXPECT_FALSE(fs::exists(dir / "xldl.dll"));

  run->SetLauncher({});
  const RunResult next = run->Run(server->CaFile());
  ASSERT_TRUE(next.ended) << next.errors;
  EXPECT_EQ(next.exitCode, 0) << next.output << next.errors;
  EXPECT_TRUE(ReadFile(dir / "xldl.dll") == library) << "not the whole library";
  EXPECT_TRUE(Hidden(dir / "xldl.dll"));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"download", "update.exe", "xldl.dll"}));
}

// A library cut short (an interrupted copy) would end the process with a bus error inside the
// loader at the first engine call.
TEST_F(RunDirectory, ALibraryCutShortIsTheFatalErrorOfTheFirstEngineCall) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::string library = ReadFile(E2E_ENGINE_LIBRARY);
  for (const std::size_t size : {std::size_t{4096}, std::size_t{40000}}) {
    SCOPED_TRACE(size);
    ASSERT_NO_FATAL_FAILURE(NewRun("", E2E_PATCH_UPDATER));
    std::ofstream(run->Path() / "xldl.dll", std::ios::binary) << library.substr(0, size);

    const RunResult result = run->Run(server->CaFile(), MessageBoxAnswer::Ok,
                                      {{"UPDATE_E2E_CATEGORY", Utf8(u8"【QRTZ】星砂纹章")}});
    ASSERT_TRUE(result.ended) << result.errors;
    EXPECT_EQ(result.exitCode, 255) << result.output << result.errors;
    const std::string box = Utf8(
        u8"message_box=错误|运行时出错!\n无法找到指定DLL库文件“xldl.dll”中的输出命令“XL_Init”|0");
    EXPECT_NE(result.output.find(box), std::string::npos) << result.output;
    EXPECT_TRUE(ReadFile(run->Path() / "xldl.dll") == library.substr(0, size))
        << "not kept as it is";
  }
}

// Folder names here may hold blanks and quotes, which the batch file's path on the command
// line must carry to the interpreter.
TEST_F(RunDirectory, TheSelfUpdateWorksFromAFolderNamedWithABlankAndAQuote) {
  ServerOptions options;
  options.offeredVersion = "2.1";
  ASSERT_NO_FATAL_FAILURE(Serve(options));
  ASSERT_NO_FATAL_FAILURE(NewRun("the \"new\" updater", E2E_SELF_UPDATE_UPDATER));
  const fs::path dir = run->Path();

  const RunResult result = run->Run(server->CaFile(), MessageBoxAnswer::Ok);
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.output << result.errors;

  // The batch file swapped the copies, started the new one and deleted itself.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dir / "up.bat"); }, 30));
  EXPECT_FALSE(fs::exists(dir / "update(1).exe"));
  EXPECT_TRUE(ReadFile(dir / "update.exe") == ReadFile(E2E_UPDATER)) << "not the new copy";
  EXPECT_TRUE(WaitUntil([&] { return server->Gets("/up.txt").size() == 2; }, 60))
      << "the new copy did not start";
  EXPECT_TRUE(WaitUntil([&] { return RunningFrom(dir / "update.exe").empty(); }, 60));
}

}  // namespace
}  // namespace e2e
