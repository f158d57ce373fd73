#pragma once
// The skinned window: makes the window that holds it frameless and translucent, paints the
// background picture stretched over the whole window as its face, and lets the user drag the
// window by that face. The control itself has no face of its own.

#include <QPixmap>
#include <QPoint>

#include "platform/kit/ControlWidget.h"

namespace kit {

class WindowEx : public ControlWidget {
 public:
  explicit WindowEx(QWidget* parent);

  bool SetProperty(std::int32_t index, const text::PropertyValue& value) override;
  bool GetProperty(std::int32_t index, text::PropertyValue& value) const override;
  // One picture: the window's background with transparent parts.
  void SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShapeWindow();

  QWidget* face_;
  QPixmap background_;
  QPixmap scaled_;
  bool dragging_ = false;
  QPoint grabOffset_;
};

}  // namespace kit
