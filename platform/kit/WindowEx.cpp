/*
 * Skins the parent's top-level window: the constructor makes it frameless and translucent and
 * filters its events, SetPictures keeps the first picture, ShapeWindow stretches it to the window
 * and masks the window to its opaque pixels, and the filter paints, reshapes and drags the window.
 */
#include "platform/kit/WindowEx.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace kit {

// The parent must be non-null; installing this control as the filter on face_ is how that window's
// events reach eventFilter.
WindowEx::WindowEx(QWidget* parent) : ControlWidget(parent), face_(parent->window()) {
  face_->setWindowFlag(Qt::FramelessWindowHint, true);
  face_->setAttribute(Qt::WA_TranslucentBackground, true);
  face_->setAttribute(Qt::WA_NoSystemBackground, true);
  face_->installEventFilter(this);
  SetCommonVisible(false);
}

bool WindowEx::SetProperty(std::int32_t, const text::PropertyValue&) { return false; }
bool WindowEx::GetProperty(std::int32_t, text::PropertyValue&) const { return false; }

void WindowEx::SetPictures(const std::vector<std::span<const std::uint8_t>>& pictures) {
  background_ = pictures.empty() ? QPixmap() : LoadPicture(pictures.front());
  ShapeWindow();
  face_->update();
}

void WindowEx::ShapeWindow() {
  // With no picture or an empty window the mask is cleared and scaled_ emptied, so painting leaves
  // the whole window transparent.
  if (background_.isNull() || face_->width() <= 0 || face_->height() <= 0) {
    scaled_ = QPixmap();
    face_->clearMask();
    return;
  }
  scaled_ = background_.scaled(face_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The shape keeps the transparent parts click-through and see-through even where the
  // display has no compositor to blend them.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  const QImage alpha = scaled_.toImage().createAlphaMask(Qt::ThresholdAlphaDither);
  face_->setMask(QBitmap::fromImage(alpha));
}

bool WindowEx::eventFilter(QObject* watched, QEvent* event) {
  if (watched != face_) return false;
  switch (event->type()) {
    case QEvent::Resize:
      ShapeWindow();
      break;
    case QEvent::Paint: {
      QPainter painter(face_);
      // Source mode first sets every pixel to transparent, so the picture is blended onto a clear
      // window rather than onto the previous frame.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(face_->rect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      if (!scaled_.isNull()) painter.drawPixmap(0, 0, scaled_);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        dragging_ = true;
        // The offset from the frame's corner to the cursor is kept so each move leaves the window
        // in the same place under the cursor.
        grabOffset_ = mouse->globalPosition().toPoint() - face_->frameGeometry().topLeft();
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
        face_->move(mouse->globalPosition().toPoint() - grabOffset_);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      break;
    default:
      break;
  }
  return false;
}

}  // namespace kit
