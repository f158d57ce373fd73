/*
 * Checks IsLoadableImage against real ELF files of this machine: the test program itself, and the
 * shared library that holds zlib's crc32. The fixture reads both images once per test, and Write
 * stores any byte string under a name in a temporary directory, so each case hands the check a
 * path. A whole image must pass only for its own kind. Every damaged, cut, foreign or missing
 * input must fail for both kinds.
 */
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "platform/win32/ExecutableImage.h"
#include "tests/support/Files.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

class ExecutableImageTest : public testing::Test {
 protected:
  void SetUp() override {
    program_ = ReadFile("/proc/self/exe");
    Dl_info info{};
    // The file that defines zlib's crc32, found through dladdr, is used as the library image.
    // Requiring more than 40000 bytes makes the cuts at 4096 and at 40000 bytes real truncations.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&crc32), &info), 0);
    library_ = ReadFile(info.dli_fname);
    ASSERT_GT(library_.size(), 40000u);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = run_.Path() / name;
    WriteFile(path, bytes);
    return path.string();
  }

  TempDirectory run_;
  std::string program_;
  std::string library_;
};

TEST_F(ExecutableImageTest, WholeImagesOfThisMachinePass) {
  EXPECT_TRUE(IsLoadableImage(Write("lib.so", library_), ImageKind::Library));
  EXPECT_TRUE(IsLoadableImage(Write("program", program_), ImageKind::Program));
  // A program started by the loader is not a library to open, nor a library a program.
  EXPECT_FALSE(IsLoadableImage(Write("lib2.so", library_), ImageKind::Program));
}

// A static-pie program has no interpreter, like a library; its dynamic section says what it is.
TEST_F(ExecutableImageTest, AStaticPieProgramIsAProgram) {
  const std::string staticPie = ReadFile(STATIC_PIE_PROGRAM);
  // This guards the premise of the case: the image must carry ET_DYN, the type libraries also
  // have, so its header type alone cannot mark it as a program.
  ASSERT_EQ(reinterpret_cast<const Elf64_Ehdr*>(staticPie.data())->e_type, ET_DYN);
  EXPECT_TRUE(IsLoadableImage(Write("static-pie", staticPie), ImageKind::Program));
  EXPECT_FALSE(IsLoadableImage(Write("lib.so", library_), ImageKind::Program));
}

TEST_F(ExecutableImageTest, DamagedOrForeignFilesFail) {
  std::string otherMachine = library_;
  // Each foreign copy differs from the valid library in one field only, the machine here and the
  // class byte of the identification below, so a failure can come only from that field.
  reinterpret_cast<Elf64_Ehdr*>(otherMachine.data())->e_machine = EM_ARM;
  std::string otherClass = library_;
  otherClass[EI_CLASS] = ELFCLASS32;
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "this is not a program, just 22"},
      {"cut at 4096", library_.substr(0, 4096)},
      {"cut at 40000", library_.substr(0, 40000)},
      {"cut by one byte", library_.substr(0, library_.size() - 1)},
      {"header only", library_.substr(0, sizeof(Elf64_Ehdr))},
      {"another machine", otherMachine},
      {"another class", otherClass},
  };
  // A fresh name per case keeps each file apart from the ones written before it.
  int index = 0;
  for (const auto& [name, bytes] : cases) {
    const std::string path = Write("case" + std::to_string(index++), bytes);
    EXPECT_FALSE(IsLoadableImage(path, ImageKind::Library)) << name;
    EXPECT_FALSE(IsLoadableImage(path, ImageKind::Program)) << name;
  }
  // A directory, a missing path and the empty path fail as well, with no file content to read.
  EXPECT_FALSE(IsLoadableImage(run_.Text(), ImageKind::Library)) << "a folder";
  EXPECT_FALSE(IsLoadableImage((run_.Path() / "missing").string(), ImageKind::Program));
  EXPECT_FALSE(IsLoadableImage("", ImageKind::Library));
}

}  // namespace
