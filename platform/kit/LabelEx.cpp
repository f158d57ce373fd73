/*
 * Stores the label's caption, font name, size, colour, boldness and alignment as properties and
 * paints the caption from them. Every set except kit visibility schedules a repaint. The
 * kit-visible flag is kept in the base class.
 */
#include "platform/kit/LabelEx.h"

#include <QPainter>

#include "platform/kit/KitFont.h"
#include "platform/kit/KitIndices.h"
#include "platform/kit/QtText.h"

namespace kit {

LabelEx::LabelEx(QWidget* parent) : ControlWidget(parent) {}

bool LabelEx::SetProperty(std::int32_t index, const text::PropertyValue& value) {
  switch (index) {
    case kLabelCaption:
      caption_ = value.text;
      break;
    case kLabelKitVisible:
      SetKitVisible(value.number != 0);
      return true;
    case kLabelFontName:
      fontName_ = value.text;
      break;
    case kLabelFontSize:
      // Narrowed to int. A size of zero or less is painted at 14 pixels by KitFont.
      fontSize_ = static_cast<int>(value.number);
      break;
    case kLabelTextColour:
      // Only the low 24 bits are kept, so 0x12345678 is stored as 0x345678.
      colour_ = QColor::fromRgb(static_cast<QRgb>(value.number & 0xFFFFFF));
      break;
    case kLabelBold:
      bold_ = value.number != 0;
      break;
    case kLabelAlignment:
      // Any number is stored as given. Values other than 1 and 2 paint as left alignment.
      alignment_ = value.number;
      break;
    default:
      return false;
  }
  update();
  return true;
}

bool LabelEx::GetProperty(std::int32_t index, text::PropertyValue& value) const {
  switch (index) {
    case kLabelCaption:
      value.text = caption_;
      return true;
    case kLabelKitVisible:
      value.number = KitVisible() ? 1 : 0;
      return true;
    case kLabelFontName:
      value.text = fontName_;
      return true;
    case kLabelFontSize:
      value.number = fontSize_;
      return true;
    case kLabelTextColour:
      value.number = static_cast<std::int64_t>(colour_.rgb() & 0xFFFFFF);
      return true;
    case kLabelBold:
      value.number = bold_ ? 1 : 0;
      return true;
    case kLabelAlignment:
      value.number = alignment_;
      return true;
    default:
      return false;
  }
}

void LabelEx::paintEvent(QPaintEvent*) {
  // An empty caption paints nothing, so the label shows only what lies behind it.
  if (caption_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(KitFont(fontName_, fontSize_, bold_));
  painter.setPen(colour_);
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  if (alignment_ == kAlignCentre) alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  if (alignment_ == kAlignLeftBottom) alignment = Qt::AlignLeft | Qt::AlignBottom;
  // TextSingleLine draws line breaks in the caption as spaces, on one line.
  painter.drawText(rect(), alignment | Qt::TextSingleLine, FromText(caption_));
}

}  // namespace kit
