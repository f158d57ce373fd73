/*
 * Backs each CWnd with a Qt widget: AfxRegisterWndClass names each distinct style, cursor, brush
 * and icon combination, and CreateEx looks the name up, builds a CwndWidget and keeps its address
 * as the handle. The widget's paintEvent draws the optional border, then sends WM_PAINT through
 * the owner's message tables. However the widget dies, its destructor calls WindowGone, which
 * clears the handle and runs AfterDestroy.
 */
#include "platform/frame/Cwnd.h"

#include <QApplication>
#include <QPainter>
#include <map>
#include <string>
#include <tuple>

#include "platform/frame/Cdc.h"
#include "platform/frame/CwndWidget.h"
#include "platform/frame/GdiObjects.h"
#include "platform/kit/QtText.h"

namespace {

struct WindowClass {
  UINT style = 0;
  HBRUSH background = nullptr;
};

using ClassKey = std::tuple<UINT, HCURSOR, HBRUSH, HICON>;

// names maps each combination to its generated name, and classes maps that name to what CreateEx
// copies.
struct ClassRegistry {
  std::map<ClassKey, std::string> names;
  std::map<std::string, WindowClass> classes;
};

ClassRegistry& Classes() {
  static ClassRegistry registry;
  return registry;
}

// The first entry has message 0, so SendMessage finds nothing here, and the null base ends the
// chain.
const MessageMapEntry kNoEntries[] = {{0, nullptr}};
const MessageMapTable kCwndMessageMap = {nullptr, kNoEntries};

}  // namespace

CwndWidget::CwndWidget(QWidget* parent, CWnd* owner, bool border)
    : QWidget(parent), owner_(owner), border_(border) {}

CwndWidget::~CwndWidget() {
  // The window's last message: the owner learns that its window is gone.
  if (CWnd* owner = owner_) {
    // Cleared first, so that nothing in the widget reaches an owner that AfterDestroy may have
    // deleted.
    owner_ = nullptr;
    owner->WindowGone();
  }
}

// With a border, a 100×50 widget has the client area (1,1) 98×48.
QRect CwndWidget::ClientArea() const { return border_ ? rect().adjusted(1, 1, -1, -1) : rect(); }

// Checked before the cast because a handle may name a deleted widget; dynamic_cast then rejects
// live widgets of other kinds.
CwndWidget* CwndWidget::FromHandle(HWND window) {
  if (!IsWindow(window)) return nullptr;
  return dynamic_cast<CwndWidget*>(reinterpret_cast<QWidget*>(window));
}

void CwndWidget::paintEvent(QPaintEvent*) {
  if (border_) {
    QPainter frame(this);
    frame.setPen(Qt::black);
    frame.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (owner_) owner_->SendMessage(WM_PAINT);
}

CWnd::CWnd() = default;

// This runs during CWnd's own destruction, so the WindowGone that follows calls
// CWnd::AfterDestroy, not a derived override.
CWnd::~CWnd() {
  if (m_hWnd) DestroyWindow();
}

const MessageMapTable* CWnd::MessageMap() const { return &kCwndMessageMap; }

void CWnd::AfterDestroy() {}

BOOL CWnd::CreateEx(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT_PTR, LPVOID) {
  const auto found = className ? Classes().classes.find(className) : Classes().classes.end();
  const bool child = (style & WS_CHILD) != 0;
  if (m_hWnd || found == Classes().classes.end() || (child && !IsWindow(parent)) ||
      !QApplication::instance()) {
    AfterDestroy();
    return FALSE;
  }
  background_ = found->second.background;
  QWidget* parentWidget = child ? reinterpret_cast<QWidget*>(parent) : nullptr;
  // The widget belongs to its parent, which destroys it with itself.
  auto* widget = new CwndWidget(parentWidget, this, (style & WS_BORDER) != 0);
  widget->setGeometry(x, y, width, height);
  if (windowName) widget->setWindowTitle(kit::FromText(windowName));
  widget->setEnabled((style & WS_DISABLED) == 0);
  if (style & WS_TABSTOP) widget->setFocusPolicy(Qt::TabFocus);
  widget->setVisible((style & WS_VISIBLE) != 0);
  // Upcast first, so the handle is the same address that FromHandle and IsWindow read back as a
  // QWidget pointer.
  m_hWnd = reinterpret_cast<HWND>(static_cast<QWidget*>(widget));
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  QWidget* widget = CwndWidget::FromHandle(m_hWnd);
  if (!widget) return FALSE;
  delete widget;
  return TRUE;
}

// For example, a bordered 100×50 window gives {0, 0, 98, 48}, and no live window gives all zeros.
void CWnd::GetClientRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (CwndWidget* widget = CwndWidget::FromHandle(m_hWnd)) {
    const QRect client = widget->ClientArea();
    rect->right = client.width();
    rect->bottom = client.height();
  }
}

// Tables are searched from the most derived class to its bases; an entry whose handler is null
// does not stop the search.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageMapTable* table = MessageMap(); table; table = table->base) {
    for (const MessageMapEntry* entry = table->entries; entry->message != 0; ++entry) {
      if (entry->message == message && entry->handler) {
        return entry->handler(*this, wParam, lParam);
      }
    }
  }
  return DefaultHandling(message, wParam, lParam);
}

LRESULT CWnd::DefaultHandling(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_PAINT: {
      CPaintDC dc(this);
      return 0;
    }
    case WM_ERASEBKGND:
      return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    default:
      return 0;
  }
}

BOOL CWnd::OnEraseBkgnd(CDC* dc) {
  if (!dc || !background_) return FALSE;
  RECT client;
  GetClientRect(&client);
  dc->FillRect(&client, reinterpret_cast<CBrush*>(background_));
  return TRUE;
}

void CWnd::WindowGone() {
  m_hWnd = nullptr;
  AfterDestroy();
}

// The first new combination is named Afx:0 and the next Afx:1; the returned pointer stays valid
// because map nodes never move and none is erased.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  ClassRegistry& registry = Classes();
  const ClassKey key{classStyle, cursor, background, icon};
  auto found = registry.names.find(key);
  if (found == registry.names.end()) {
    const std::string name = "Afx:" + std::to_string(registry.names.size());
    registry.classes[name] = WindowClass{classStyle, background};
    found = registry.names.emplace(key, name).first;
  }
  return found->second.c_str();
}

// Compares addresses only, never reading through the handle.
BOOL IsWindow(HWND window) {
  if (!window || !QApplication::instance()) return FALSE;
  const QWidget* widget = reinterpret_cast<const QWidget*>(window);
  for (const QWidget* live : QApplication::allWidgets()) {
    if (live == widget) return TRUE;
  }
  return FALSE;
}
