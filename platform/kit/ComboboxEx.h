#pragma once
// The skinned combo box: a face picture with the box text, an edit part and a drop-down list
// of item titles. Choosing an item makes its title the box text.

#include <QListWidget>
#include <QPixmap>
#include <memory>
#include <vector>

#include "platform/kit/ControlWidget.h"
#include "platform/text/Text.h"

class QLineEdit;

namespace kit {

class ComboboxEx : public ControlWidget {
 public:
  explicit ComboboxEx(QWidget* parent);
  ~ComboboxEx() override;

  bool SetProperty(std::int32_t index, const text::PropertyValue& value) override;
  bool GetProperty(std::int32_t index, text::PropertyValue& value) const override;
  // One picture: the box's face.
  void SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) override;

  // Appends an item after the existing ones.
  void AddItem(const text::Text& title);
  // Opens the drop-down list unless it is already open.
  void PopUpList();

  int ItemCount() const { return static_cast<int>(items_.size()); }
  text::Text ItemText(int index) const;
  bool IsListOpen() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class ListPopup;

  void ChooseItem(int row);
  void ListClosed();
  void ShowBoxText();
  void ApplyInputMode();
  void ApplyFont();
  int ArrowWidth() const;

  QPixmap face_;
  QLineEdit* edit_;
  // The drop-down is a window of its own, so the box owns it; the list lives inside it.
  std::unique_ptr<ListPopup> popup_;
  QListWidget* list_;
  std::vector<text::Text> items_;
  text::Text boxText_;
  text::Text fontName_;
  std::int64_t inputMode_ = 0;
  bool pointerOnBoxAtClose_ = false;
};

}  // namespace kit
