// End to end: the updater built for the sample update server starts in an empty run directory.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/FileAttributes.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class UpdaterStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server = SampleServer::Start(ServerOptions{}, error);
    ASSERT_NE(server, nullptr) << error;
    run = UpdaterRunDirectory::Make(error);
    ASSERT_NE(run, nullptr) << error;
  }

  std::unique_ptr<SampleServer> server;
  std::unique_ptr<UpdaterRunDirectory> run;
};

bool HiddenInExtendedAttribute(const fs::path& path) {
  return ::getxattr(path.c_str(), "user.DOSATTRIB", nullptr, 0) > 0 &&
         (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
}

TEST_F(UpdaterStartup, FetchesTheListWritesTheEnginePackageAndShowsSixCategories) {
  RunResult result = run->Run(server->CaFile());
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;

  // The window as the user first sees it: no question (the list offers 2.0), six categories.
  EXPECT_EQ(result.Value("title"), Utf8(u8"岚牌阁Varno数据更新 V2.0")) << result.output;
  EXPECT_TRUE(result.Values("message_box").empty()) << result.output;
  const std::vector<std::string> expected = {Utf8(u8"【QRTZ】星砂纹章"),
                                             Utf8(u8"【VMKA】远帆社图录"),
                                             Utf8(u8"【LPNX】银钥灵图鉴"),
                                             Utf8(u8"【KORV】KORVELLE"),
                                             Utf8(u8"【RHVN】青岚飞羽Ravenhollow"),
                                             Utf8(u8"【TMDL】潮痕之门Tidemarkline")};
  EXPECT_EQ(result.Value("items"), "6") << result.output;
  EXPECT_EQ(result.Values("item"), expected) << result.output;
  EXPECT_EQ(result.Value("box_text"), Utf8(u8"请选择需要下载的补丁"));
  EXPECT_EQ(result.Value("start_button_disabled"), "0");

  // One list request at start, as an old system client makes it.
  const std::vector<AccessLogEntry> lists = server->Gets("/up.txt");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].scheme, "https");
  EXPECT_EQ(lists[0].protocol, "HTTP/1.0");
  EXPECT_EQ(lists[0].userAgent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(lists[0].accept, "*/*");
  EXPECT_EQ(lists[0].status, 200);

  // The engine package: the hidden library and its hidden folder.
  const fs::path dir = run->Path();
  EXPECT_TRUE(fs::is_regular_file(dir / "xldl.dll"));
  EXPECT_TRUE(HiddenInExtendedAttribute(dir / "xldl.dll"));
  EXPECT_TRUE(fs::is_directory(dir / "download"));
  EXPECT_TRUE(HiddenInExtendedAttribute(dir / "download"));
}

}  // namespace
}  // namespace e2e
