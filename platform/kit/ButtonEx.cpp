/*
 * Implements the skinned button's two own properties, its picture faces, painting and mouse
 * handling. The mouse events set down_ and hovering_. The disabled property blocks presses.
 * paintEvent reads all three to pick a face.
 */
#include "platform/kit/ButtonEx.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/kit/KitIndices.h"

namespace kit {

ButtonEx::ButtonEx(QWidget* parent) : ControlWidget(parent) {
  setAttribute(Qt::WA_Hover, true);
  setCursor(Qt::PointingHandCursor);
}

bool ButtonEx::SetProperty(std::int32_t index, const text::PropertyValue& value) {
  switch (index) {
    case kButtonDisabled:
      // Disabling clears down_, so a press held at that moment does not stay painted as pressed.
      buttonDisabled_ = value.number != 0;
      if (buttonDisabled_) down_ = false;
      update();
      return true;
    case kButtonKitVisible:
      SetKitVisible(value.number != 0);
      return true;
    default:
      return false;
  }
}

bool ButtonEx::GetProperty(std::int32_t index, text::PropertyValue& value) const {
  switch (index) {
    case kButtonDisabled:
      value.number = buttonDisabled_ ? 1 : 0;
      return true;
    case kButtonKitVisible:
      value.number = KitVisible() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

void ButtonEx::SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) {
  // Pictures map by position. A missing one becomes a null pixmap, which clears any face left from
  // an earlier call.
  QPixmap* faces[] = {&normal_, &hover_, &pressed_, &disabled_};
  for (size_t i = 0; i < std::size(faces); ++i) {
    *faces[i] = i < pictures.size() ? LoadPicture(pictures[i]) : QPixmap();
  }
  update();
}

void ButtonEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPixmap* face = &normal_;
  // Both the kit's disabled property and Qt's enabled state count. Without a disabled picture, the
  // normal face is drawn at 45% opacity.
  if (buttonDisabled_ || !isEnabled()) {
    if (!disabled_.isNull()) face = &disabled_;
  } else if (down_ && !pressed_.isNull()) {
    face = &pressed_;
  } else if (hovering_ && !hover_.isNull()) {
    face = &hover_;
  }
  if (!face->isNull()) {
    if (face == &normal_ && (buttonDisabled_ || !isEnabled())) painter.setOpacity(0.45);
    painter.drawPixmap(rect(), *face);
    return;
  }
  // Without a skin picture the button still shows where it is.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(120, 190, 210));
  // The fallback fill is opaque while pressed and slightly see-through otherwise.
  painter.setBrush(QColor(30, 80, 100, down_ ? 255 : 200));
  // The half-pixel inset keeps the one-pixel outline inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void ButtonEx::mousePressEvent(QMouseEvent* event) {
  // A press on a disabled button is taken here so that it neither acts nor drags the window.
  event->accept();
  if (event->button() != Qt::LeftButton || buttonDisabled_) return;
  down_ = true;
  update();
  // The handler may end the program or destroy this window; nothing of the button is used
  // after it.
  const QPoint at = event->position().toPoint();
  Raise(kButtonLeftButtonDown, at.x(), at.y());
}

void ButtonEx::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A release only restores the face; the button's event fires on the press.
  down_ = false;
  update();
}

void ButtonEx::enterEvent(QEnterEvent*) {
  hovering_ = true;
  update();
}

void ButtonEx::leaveEvent(QEvent*) {
  hovering_ = false;
  // Leaving clears down_, so dragging off a held button does not leave it painted as pressed.
  down_ = false;
  update();
}

}  // namespace kit
