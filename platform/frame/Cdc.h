#pragma once
// Device contexts of the window class library: `CDC`, which draws on a window's paint surface
// or, made compatible with another context, on the bitmap selected into it; and `CPaintDC`,
// the context of one paint of a window, between its begin and end.

#include <memory>

#include "platform/frame/GdiTypes.h"

class CBitmap;
class CBrush;
class CWnd;

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Makes this an empty memory context that draws on the bitmap selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Selects the bitmap into a memory context; answers the one selected before, or null.
  CBitmap* SelectObject(CBitmap* bitmap);
  void FillRect(const RECT* rect, CBrush* brush);
  // Copies a block of the source's bitmap here; SRCCOPY is the only operation.
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
              DWORD rop);

  struct Surface;

 protected:
  std::unique_ptr<Surface> surface_;
};

class CPaintDC : public CDC {
 public:
  // Begins painting the window's client area; the window's WM_ERASEBKGND runs here.
  explicit CPaintDC(CWnd* window);
  // Ends painting.
  ~CPaintDC() override;
};
