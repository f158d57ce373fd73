#pragma once
// Inside the window class library: the widget behind a CWnd's window, the paint surface of a
// device context and the image of a bitmap.

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "platform/frame/Cdc.h"
#include "platform/frame/Cwnd.h"
#include "platform/frame/GdiObjects.h"

class CwndWidget : public QWidget {
 public:
  CwndWidget(QWidget* parent, CWnd* owner, bool border);
  ~CwndWidget() override;

  // The client area in widget coordinates: inside the border when there is one.
  QRect ClientArea() const;
  // Unbinds the owner, whose destruction destroys this widget.
  void Release() { owner_ = nullptr; }

  static CwndWidget* FromHandle(HWND window);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CWnd* owner_;
  bool border_;
};

struct CDC::Surface {
  // A paint context draws with a painter on the window; a memory context on its bitmap.
  std::unique_ptr<QPainter> painter;
  bool memory = false;
  CBitmap* selected = nullptr;
};

struct CBitmap::Image {
  QImage pixels;
};

inline QColor ToQColor(COLORREF colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
