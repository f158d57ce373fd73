#pragma once
// The skinned button. Its face comes from its pictures (normal, hover, pressed, disabled);
// it raises LeftButtonDown on the press of the left button, not on the release, and takes no
// press while disabled.

#include <QPixmap>

#include "platform/kit/ControlWidget.h"

namespace kit {

class ButtonEx : public ControlWidget {
 public:
  explicit ButtonEx(QWidget* parent);

  bool SetProperty(std::int32_t index, const text::PropertyValue& value) override;
  bool GetProperty(std::int32_t index, text::PropertyValue& value) const override;
  void SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap normal_, hover_, pressed_, disabled_;
  bool buttonDisabled_ = false;
  bool hovering_ = false;
  bool down_ = false;
};

}  // namespace kit
