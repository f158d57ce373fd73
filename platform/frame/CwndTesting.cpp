/*
 * Test helpers that read a CWnd's widget through Qt and fill the shared bitmap resource table with
 * one-colour images.
 */
#include "platform/frame/CwndTesting.h"

#include "platform/frame/BitmapImage.h"
#include "platform/frame/CwndWidget.h"

namespace frame::testing {

// Renders the widget as it paints now; a dead handle or a point outside the image answers 0.
COLORREF WindowPixel(HWND window, int x, int y) {
  CwndWidget* widget = CwndWidget::FromHandle(window);
  if (!widget) return 0;
  const QImage image = widget->grab().toImage();
  if (!image.valid(x, y)) return 0;
  const QRgb pixel = image.pixel(x, y);
  return RGB(static_cast<BYTE>(qRed(pixel)), static_cast<BYTE>(qGreen(pixel)),
             static_cast<BYTE>(qBlue(pixel)));
}

bool IsWindowVisible(HWND window) {
  CwndWidget* widget = CwndWidget::FromHandle(window);
  return widget && widget->isVisible();
}

void AddBitmapResource(UINT resourceId, int width, int height, COLORREF colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(ToQColor(colour));
  BitmapResources()[resourceId] = image;
}

void RemoveBitmapResources() { BitmapResources().clear(); }

}  // namespace frame::testing
