/*
 * Implements the control's window. A message map sends erase-background and paint messages to the
 * object, and a registry of living objects lets callers check whether a pointer still refers to
 * one. The object deletes itself once its window is destroyed. Painting fills the client area with
 * a grey face colour and centres bitmap resource 104 on it when that resource loads.
 */
#include "archive/ArchiveControlWindow.h"

#include <memory>
#include <set>

#include "archive/ArchiveLibrary.h"
#include "platform/frame/GdiObjects.h"

namespace {

constexpr UINT kPictureResource = 104;
constexpr COLORREF kFaceColour = RGB(212, 208, 200);

// The table holds plain functions, so each thunk casts the CWnd back to the control; only this
// class's map lists them.
LRESULT EraseBackgroundMessage(CWnd& window, WPARAM wParam, LPARAM) {
  return static_cast<ArchiveControlWindow&>(window).OnEraseBackground(
      reinterpret_cast<CDC*>(wParam));
}

LRESULT PaintMessage(CWnd& window, WPARAM, LPARAM) {
  static_cast<ArchiveControlWindow&>(window).OnPaint();
  return 0;
}

// A function-local static, so the set exists before the first control is built and is shared by
// all of them.
std::set<const ArchiveControlWindow*>& LiveControls() {
  static std::set<const ArchiveControlWindow*> controls;
  return controls;
}

// The zero entry ends the table.
const MessageMapEntry kEntries[] = {
    {WM_ERASEBKGND, &EraseBackgroundMessage},
    {WM_PAINT, &PaintMessage},
    {0, nullptr},
};

}  // namespace

// Inserting here and erasing in the destructor makes IsLive true exactly from construction until
// deletion.
ArchiveControlWindow::ArchiveControlWindow() { LiveControls().insert(this); }

ArchiveControlWindow::~ArchiveControlWindow() { LiveControls().erase(this); }

bool ArchiveControlWindow::IsLive(const ArchiveControlWindow* control) {
  return control && LiveControls().count(control) != 0;
}

const MessageMapTable* ArchiveControlWindow::MessageMap() const {
  // Chains to CWnd's map, so messages not listed here go to the base handlers.
  static const MessageMapTable table = {CWnd::MessageMap(), kEntries};
  return &table;
}

void ArchiveControlWindow::AfterDestroy() {
  CWnd::AfterDestroy();
  // The identifiers are read here, while the object still exists; once self owns it, no member may
  // be touched.
  NotifyFrame(frame::kNotifyControlDestroyed, windowId, controlId);
  // The object belongs to its window, and the window is gone.
  std::unique_ptr<ArchiveControlWindow> self(this);
}

BOOL ArchiveControlWindow::OnEraseBackground(CDC* dc) { return CWnd::OnEraseBkgnd(dc); }

void ArchiveControlWindow::OnPaint() {
  CPaintDC dc(this);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap picture;
  // When the bitmap is missing, the background is still filled.
  const bool found = picture.LoadBitmap(kPictureResource) != FALSE;
  CBrush brush(kFaceColour);
  RECT client;
  GetClientRect(&client);
  dc.FillRect(&client, &brush);
  if (found) {
    BITMAP size{};
    picture.GetObject(sizeof size, &size);
    memory.SelectObject(&picture);
    // Integer halves, negative when the picture is the larger.
    dc.BitBlt((client.right - size.bmWidth) / 2, (client.bottom - size.bmHeight) / 2, size.bmWidth,
              size.bmHeight, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(nullptr);
  }
  memory.DeleteDC();
}
