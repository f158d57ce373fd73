#include "platform/frame/CwndTesting.h"

#include "platform/frame/CwndWidget.h"

namespace frame::testing {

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

}  // namespace frame::testing
