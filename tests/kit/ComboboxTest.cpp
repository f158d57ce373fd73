// The category box: items listed in the order added, a drop-down list that opens on a press, on
// the command or when asked while open, and closes on a choice, a press anywhere else or
// Escape; the pointer coming onto the box; and the two input modes of its edit part.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <functional>

#include "platform/kit/ButtonEx.h"
#include "platform/kit/ComboboxEx.h"
#include "platform/kit/KitIndices.h"
#include "tests/kit/KitWindow.h"

namespace {

using kittest::Event;

// The six category labels, as the program adds them (code page 936) and as the list shows them.
const char* const kTitles[] = {
    "【QRTZ】星砂纹章", "【VMKA】远帆社图录",          "【LPNX】银钥灵图鉴",
    "【KORV】KORVELLE", "【RHVN】青岚飞羽Ravenhollow", "【TMDL】潮痕之门Tidemarkline"};
const char8_t* const kShown[] = {
    u8"【QRTZ】星砂纹章", u8"【VMKA】远帆社图录",          u8"【LPNX】银钥灵图鉴",
    u8"【KORV】KORVELLE", u8"【RHVN】青岚飞羽Ravenhollow", u8"【TMDL】潮痕之门Tidemarkline"};

class ComboboxTest : public kittest::KitWindow {
 protected:
  void SetUp() override {
    box_ = Add<kit::ComboboxEx>(56, 100, 184, 38);
    start_ = Add<kit::ButtonEx>(250, 94, 160, 51);
    SetText(kit::kBoxText, "请选择需要下载的补丁");
    Show();
  }

  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  void SetNumber(std::int32_t index, std::int64_t number) {
    text::PropertyValue value;
    value.number = number;
    ASSERT_TRUE(box_->SetProperty(index, value));
  }
  void SetText(std::int32_t index, const text::Text& text) {
    text::PropertyValue value;
    value.text = text;
    ASSERT_TRUE(box_->SetProperty(index, value));
  }
  text::Text BoxText() const {
    text::PropertyValue value;
    box_->GetProperty(kit::kBoxText, value);
    return value.text;
  }

  // As the program fills the box at start.
  void Fill() {
    SetNumber(kit::kBoxInputMode, 1);
    for (const char* title : kTitles) box_->AddItem(title);
  }

  static QWidget* Popup() { return QApplication::activePopupWidget(); }
  static QListWidget* List() { return Popup() ? Popup()->findChild<QListWidget*>() : nullptr; }
  QLineEdit* Edit() const { return box_->findChild<QLineEdit*>(); }

  kit::ComboboxEx* box_ = nullptr;
  kit::ButtonEx* start_ = nullptr;
};

TEST_F(ComboboxTest, TheListShowsTheItemsInTheOrderAddedBelowTheBox) {
  Fill();
  ASSERT_EQ(box_->ItemCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box_->ItemText(i), kTitles[i]) << i;
  EXPECT_FALSE(box_->IsListOpen());
  box_->PopUpList();
  ASSERT_TRUE(box_->IsListOpen());
  QListWidget* list = List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list->item(i)->text(), QString::fromUtf8(kShown[i])) << i;
  EXPECT_EQ(Popup()->geometry().topLeft(), box_->mapToGlobal(QPoint(0, box_->height())));
  EXPECT_GE(Popup()->width(), box_->width());
}

TEST_F(ComboboxTest, AChosenItemBecomesTheBoxTextAndClosesTheList) {
  Fill();
  box_->PopUpList();
  QListWidget* list = List();
  ASSERT_NE(list, nullptr);
  Click(list->viewport(), list->visualItemRect(list->item(2)).center());
  EXPECT_FALSE(box_->IsListOpen());
  EXPECT_EQ(BoxText(), kTitles[2]);
  EXPECT_EQ(Edit()->text(), QString::fromUtf8(kShown[2]));
}

TEST_F(ComboboxTest, APressOnTheBoxOpensTheListAndAskingAgainKeepsItOpen) {
  Fill();
  Press(box_, QPoint(170, 19));
  Release(box_, QPoint(170, 19));
  ASSERT_TRUE(box_->IsListOpen());
  QWidget* popup = Popup();
  const QRect placed = popup->geometry();
  box_->PopUpList();
  EXPECT_TRUE(box_->IsListOpen());
  EXPECT_EQ(Popup(), popup);
  EXPECT_EQ(popup->geometry(), placed);
}

// Each way of closing the list without a choice leaves the box text as it was and opens
// nothing again.
TEST_F(ComboboxTest, TheListClosesOnAPressElsewhereAndOnEscape) {
  Fill();
  struct Case {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"a press on the window beside the controls", [this] { Click(&window_, QPoint(380, 20)); }},
      {"a press on the box", [this] { Click(box_, QPoint(170, 19)); }},
      {"Escape", [] { Key(Popup(), Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box_->PopUpList();
    ASSERT_TRUE(box_->IsListOpen());
    c.close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box_->IsListOpen());
    EXPECT_EQ(BoxText(), "请选择需要下载的补丁");
  }
  EXPECT_TRUE(Raised(start_).empty());
}

// A press on a button while the list is open closes the list and is the button's press, once.
TEST_F(ComboboxTest, APressOnAButtonWhileTheListIsOpenActsOnIt) {
  Fill();
  box_->PopUpList();
  ASSERT_TRUE(box_->IsListOpen());
  Press(start_, QPoint(20, 10));
  QCoreApplication::processEvents();
  EXPECT_FALSE(box_->IsListOpen());
  Release(start_, QPoint(20, 10));
  QCoreApplication::processEvents();
  EXPECT_EQ(Raised(start_), (std::vector<Event>{{kit::kButtonLeftButtonDown, 20, 10}}));
}

// The pointer coming onto the box is an event with where it came; moving on the box is not, and
// neither is the list closing under a pointer that stays on the box.
TEST_F(ComboboxTest, ThePointerComingOntoTheBoxIsAnEvent) {
  Fill();
  MovePointer(&window_, QPoint(200, 250));
  MovePointer(box_, QPoint(30, 12));
  MovePointer(box_, QPoint(60, 20));
  EXPECT_EQ(Raised(box_), (std::vector<Event>{{kit::kBoxPointerEntered, 30, 12}}));
  box_->PopUpList();
  Key(Popup(), Qt::Key_Escape);
  EXPECT_FALSE(box_->IsListOpen());
  EXPECT_EQ(Raised(box_).size(), 1u);
  MovePointer(&window_, QPoint(200, 250));
  MovePointer(box_, QPoint(10, 30));
  EXPECT_EQ(Raised(box_), (std::vector<Event>{{kit::kBoxPointerEntered, 30, 12},
                                              {kit::kBoxPointerEntered, 10, 30}}));
}

// Mode 0, as loaded: the edit part takes the pointer and typing, and what is typed is the box
// text. Mode 1: the text comes only from the list; a press on the edit part opens the list.
TEST_F(ComboboxTest, TheInputModeDecidesWhetherTheEditPartTakesInput) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SetNumber(kit::kBoxInputMode, mode);
    SetText(kit::kBoxText, "请选择需要下载的补丁");
    EXPECT_EQ(Edit()->text(), QString::fromUtf8(u8"请选择需要下载的补丁"));
    EXPECT_EQ(Edit()->cursorPosition(), 0);
    Click(Edit(), QPoint(20, 10));
    EXPECT_EQ(box_->IsListOpen(), mode == 1);
    if (QWidget* popup = Popup()) popup->close();
    Edit()->selectAll();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) Key(&window_, key);
    EXPECT_EQ(BoxText(), mode == 0 ? "abc" : "请选择需要下载的补丁");
  }
}

}  // namespace
