// End to end: a category chosen and started in the updater built for the sample update server;
// the link resolved, the archive downloaded by the real engine, unpacked into the run
// directory and removed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/e2e/ArchiveFiles.h"
#include "tests/e2e/SampleServer.h"
#include "tests/e2e/UpdaterRun.h"
#include "tests/support/TempDirectory.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(PatchDownload, AChosenCategoryIsDownloadedUnpackedAndItsArchiveRemoved) {
  std::string error;
  std::unique_ptr<SampleServer> server = SampleServer::Start(ServerOptions{}, error);
  ASSERT_NE(server, nullptr) << error;
  std::unique_ptr<UpdaterRunDirectory> run = UpdaterRunDirectory::Make(error);
  ASSERT_NE(run, nullptr) << error;
  const fs::path dir = run->Path();
  fs::copy_file(E2E_PATCH_UPDATER, dir / "update.exe", fs::copy_options::overwrite_existing);

  const RunResult result = run->Run(server->CaFile(), MessageBoxAnswer::Ok,
                                    {{"UPDATE_E2E_CATEGORY", Utf8(u8"【QRTZ】星砂纹章")}});
  ASSERT_TRUE(result.ended) << result.errors;
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;

  // The window followed the download to its end.
  EXPECT_EQ(result.Value("completed"), "1") << result.output;
  const std::vector<std::string> titles = result.Values("title");
  ASSERT_FALSE(titles.empty()) << result.output;
  EXPECT_EQ(titles.back(), Utf8(u8"下载完成"));
  EXPECT_EQ(result.Value("percent"), Utf8(u8"下载完成"));

  // The link answered with its HTTPS address, and the archive came over HTTPS.
  std::vector<std::string> requests;
  for (const AccessLogEntry& entry : server->AccessLog()) {
    if (entry.request.find(" /up.txt ") == std::string::npos) {
      requests.push_back(entry.scheme + " " + entry.request.substr(0, entry.request.rfind(' ')) +
                         " " + std::to_string(entry.status));
    }
  }
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0], "https GET /patch/QRTZ 302");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].rfind("https GET /files/QRTZ_patch.zip 20", 0), 0u) << requests[i];
  }

  // The patch's files lie in the run directory, byte for byte, and the archive is gone.
  const fs::path archive = fs::path(server->DocumentRoot()) / "files" / "QRTZ_patch.zip";
  const TempDirectory reference;
  const std::map<std::string, std::string> expected = ArchiveFiles(archive, reference.Path());
  ASSERT_GE(expected.size(), 8u);
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(ReadFile(dir / name), bytes) << name;
  }
  EXPECT_TRUE(fs::exists(dir / Utf8(u8"补丁说明/星砂纹章更新日志.txt")));
  EXPECT_EQ(result.Values("message_box"), std::vector<std::string>{Utf8(u8"提示|补丁安装完成！|0")})
      << result.output;
  EXPECT_FALSE(fs::exists(dir / "update.zip"));
}

}  // namespace
}  // namespace e2e
