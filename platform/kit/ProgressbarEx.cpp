/*
 * Keeps the bar's position between 0 and its maximum and paints the track with the fill clipped to
 * position / maximum of the width. Pictures replace the drawn pill shapes when they are present.
 */
#include "platform/kit/ProgressbarEx.h"

#include <QPainter>
#include <algorithm>

#include "platform/kit/KitIndices.h"

namespace kit {

ProgressbarEx::ProgressbarEx(QWidget* parent) : ControlWidget(parent) {}

bool ProgressbarEx::SetProperty(std::int32_t index, const text::PropertyValue& value) {
  switch (index) {
    case kBarPosition:
      // A position is clamped on write: with maximum 100, a write of 150 is stored as 100 and a
      // write of -5 as 0.
      position_ = std::clamp<std::int64_t>(value.number, 0, std::max<std::int64_t>(maximum_, 0));
      break;
    case kBarMaximum:
      // A negative maximum is stored as 0. Lowering the maximum pulls the position down with it.
      maximum_ = std::max<std::int64_t>(value.number, 0);
      position_ = std::min(position_, maximum_);
      break;
    case kBarKitVisible:
      SetKitVisible(value.number != 0);
      return true;
    default:
      return false;
  }
  update();
  return true;
}

bool ProgressbarEx::GetProperty(std::int32_t index, text::PropertyValue& value) const {
  switch (index) {
    case kBarPosition:
      value.number = position_;
      return true;
    case kBarMaximum:
      value.number = maximum_;
      return true;
    case kBarKitVisible:
      value.number = KitVisible() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

void ProgressbarEx::SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) {
  // A missing picture becomes a null pixmap, which clears any picture set before.
  track_ = pictures.size() > 0 ? LoadPicture(pictures[0]) : QPixmap();
  fill_ = pictures.size() > 1 ? LoadPicture(pictures[1]) : QPixmap();
  update();
}

void ProgressbarEx::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF whole = QRectF(rect());
  if (!track_.isNull()) {
    painter.drawPixmap(rect(), track_);
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(12, 32, 42));
    // A radius of half the height gives rounded ends.
    painter.drawRoundedRect(whole, height() / 2.0, height() / 2.0);
  }
  // A zero maximum returns here, before the division below.
  if (maximum_ <= 0 || position_ <= 0) return;
  // The 64-bit product is taken before the division. For example, width 200, position 30 and
  // maximum 120 give 6000 / 120 = 50 pixels.
  const int filled = static_cast<int>(width() * position_ / maximum_);
  // The fill is drawn over the whole bar and clipped to the filled part, so a fill picture is cut
  // off rather than squeezed.
  painter.setClipRect(QRect(0, 0, filled, height()));
  if (!fill_.isNull()) {
    painter.drawPixmap(rect(), fill_);
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 190, 220));
    painter.drawRoundedRect(whole, height() / 2.0, height() / 2.0);
  }
}

}  // namespace kit
