// The skinned button: it acts on the press of the left button, where the press was, and a
// disabled button takes presses without acting on them.

#include <gtest/gtest.h>

#include "platform/kit/ButtonEx.h"
#include "platform/kit/KitIndices.h"
#include "tests/kit/KitWindow.h"

namespace {

using kittest::Event;

class ButtonTest : public kittest::KitWindow {
 protected:
  void SetUp() override {
    button_ = Add<kit::ButtonEx>(250, 94, 160, 51);
    Show();
  }

  void SetDisabled(bool disabled) {
    text::PropertyValue value;
    value.number = disabled ? 1 : 0;
    ASSERT_TRUE(button_->SetProperty(kit::kButtonDisabled, value));
  }

  kit::ButtonEx* button_ = nullptr;
};

TEST_F(ButtonTest, ActsOnThePressOfTheLeftButtonNotOnTheRelease) {
  Press(button_, QPoint(30, 12));
  EXPECT_EQ(Raised(button_), (std::vector<Event>{{kit::kButtonLeftButtonDown, 30, 12}}));
  Release(button_, QPoint(30, 12));
  Click(button_, QPoint(5, 5), Qt::RightButton);
  Click(button_, QPoint(5, 5), Qt::MiddleButton);
  EXPECT_EQ(Raised(button_).size(), 1u);
}

TEST_F(ButtonTest, ADisabledButtonTakesNoPressUntilEnabledAgain) {
  SetDisabled(true);
  text::PropertyValue read;
  ASSERT_TRUE(button_->GetProperty(kit::kButtonDisabled, read));
  EXPECT_EQ(read.number, 1);
  Click(button_, QPoint(10, 10));
  EXPECT_TRUE(Raised(button_).empty());
  SetDisabled(false);
  Click(button_, QPoint(10, 10));
  EXPECT_EQ(Raised(button_), (std::vector<Event>{{kit::kButtonLeftButtonDown, 10, 10}}));
}

}  // namespace
