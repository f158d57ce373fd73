// The extraction on file systems without the exclusive rename (FUSE file systems, network
// shares), made to answer as those do through the testing library's fakes of the system calls:
// a patch over the files of an earlier one puts each new file in place of the old.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>

#include "archive/ZipExtractor.h"
#include "platform/win32/FileCallFaultsTesting.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using archive_test::MakeZip;

TEST(ExtractionFallbacks, EntriesReplaceOldFilesWithoutTheExclusiveRename) {
  struct Case {
    const char* what;
    int exclusiveRename;  // errno of the exclusive rename, 0 when it works
  };
  const Case cases[] = {
      {"the exclusive rename", 0},
      {"FUSE (EINVAL)", EINVAL},
      {"ENOSYS", ENOSYS},
      {"EOPNOTSUPP", EOPNOTSUPP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory run;
    WriteFile(run.Path() / "cards.cdb", "old cards");
    WriteFile(run.Path() / "strings.conf", "old strings");
    fs::permissions(run.Path() / "strings.conf", fs::perms::owner_read);
    const fs::path archive = run.Path() / "update.zip";
    WriteFile(archive, MakeZip({{.name = "cards.cdb", .data = "new cards"},
                                {.name = "strings.conf", .data = "new strings"},
                                {.name = "pics.txt", .data = "pics"}}));
    FailFileCallsForTesting(FileCall::ExclusiveRename, c.exclusiveRename);
    ZipExtractor extractor;
    const int32_t result = extractor.ExtractAllEntries(archive.c_str(), run.Text().c_str());
    ResetFileCallFailuresForTesting();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadFile(run.Path() / "cards.cdb"), "new cards");
    EXPECT_EQ(ReadFile(run.Path() / "strings.conf"), "new strings");
    EXPECT_EQ(ReadFile(run.Path() / "pics.txt"), "pics");
    EXPECT_EQ(std::distance(fs::directory_iterator(run.Path()), fs::directory_iterator()), 4)
        << "no temporary is left";
  }
}

}  // namespace
