// The kit's tests share one application, as the program's controls do. It is made only when
// tests run, so that listing them needs no display.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

class Application : public ::testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[10] = "kit_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Application);
  return RUN_ALL_TESTS();
}
