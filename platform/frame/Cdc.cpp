#include "platform/frame/Cdc.h"

#include "platform/frame/BitmapImage.h"
#include "platform/frame/CdcSurface.h"
#include "platform/frame/CwndWidget.h"

// A context either paints a window widget through a QPainter or, as a memory context, fills and
// copies from the CBitmap selected into it. Both kinds share one Surface holding the painter, the
// memory flag and the selection. A bitmap reaches the screen by CreateCompatibleDC, SelectObject
// and FillRect on a memory context, then BitBlt into a paint context.
CDC::CDC() : surface_(std::make_unique<Surface>()) {}

CDC::~CDC() = default;

// Dropping the painter makes FillRect fall through to the selected bitmap.
BOOL CDC::CreateCompatibleDC(CDC*) {
  surface_->painter.reset();
  surface_->memory = true;
  surface_->selected = nullptr;
  return TRUE;
}

// Only a memory context can be deleted; afterwards SelectObject answers null.
BOOL CDC::DeleteDC() {
  if (!surface_->memory) return FALSE;
  surface_->memory = false;
  surface_->selected = nullptr;
  return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (!surface_->memory) return nullptr;
  CBitmap* previous = surface_->selected;
  surface_->selected = bitmap;
  return previous;
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  if (!rect || !brush || !brush->IsCreated()) return;
  // Win32 edges become a size, e.g. {10,20,30,25} is 20 by 5 at (10,20).
  const QRect area(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  const QColor colour = ToQColor(brush->Colour());
  if (surface_->painter) {
    surface_->painter->fillRect(area, colour);
  } else if (surface_->memory && surface_->selected && surface_->selected->image()) {
    // A painter per fill ends when it leaves scope, so the image is never held between calls.
    QPainter painter(&surface_->selected->image()->pixels);
    painter.fillRect(area, colour);
  }
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                 DWORD rop) {
  // This context needs a painter, and the source must be a memory context.
  if (rop != SRCCOPY || !source || !surface_->painter || !source->surface_->memory) return FALSE;
  CBitmap* bitmap = source->surface_->selected;
  if (!bitmap || !bitmap->image()) return FALSE;
  surface_->painter->drawImage(QPoint(x, y), bitmap->image()->pixels,
                               QRect(xSource, ySource, width, height));
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* window) {
  CwndWidget* widget = window ? CwndWidget::FromHandle(window->GetSafeHwnd()) : nullptr;
  if (!widget) return;
  auto painter = std::make_unique<QPainter>();
  // A painter can only begin on a widget while the widget paints; elsewhere nothing is drawn.
  if (!widget->paintingActive() && painter->begin(widget)) {
    const QRect client = widget->ClientArea();
    painter->setClipRect(client);
    // After translating, (0,0) is the client area's top-left corner.
    painter->translate(client.topLeft());
    surface_->painter = std::move(painter);
  }
  // The background message goes out even when the painter could not begin, carrying this context
  // as wParam.
  window->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)));
}

CPaintDC::~CPaintDC() {
  if (surface_->painter) surface_->painter->end();
}
