#pragma once
// Inside the window class library: the widget behind a CWnd's window.

#include <QWidget>

#include "platform/frame/Cwnd.h"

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
