#pragma once
// The window class library under the frame: `CWnd`, a window object bound to one window of the
// window system, with extended creation, a message table that derived classes extend, and a
// hook that runs after the window has processed its last message.

#include <memory>

#include "platform/frame/GdiTypes.h"

class CDC;
class CWnd;

// A message handler: the window the message is for, and the message's two values.
using MessageHandler = LRESULT (*)(CWnd& window, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
  UINT message;
  MessageHandler handler;
};

// A class's own entries, ended by an entry with message 0, ahead of its base class's table.
struct MessageMapTable {
  const MessageMapTable* base;
  const MessageMapEntry* entries;
};

class CWnd {
 public:
  CWnd();
  // Destroys the window when it still exists.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The class's message table; CWnd's own has no entries.
  virtual const MessageMapTable* MessageMap() const;
  // Runs after the window has processed its last message (WM_NCDESTROY), and after a creation
  // that failed. CWnd's does nothing; a class may delete its object here.
  virtual void AfterDestroy();

  // Creates the window of a class registered with AfxRegisterWndClass. A child window
  // (WS_CHILD) needs a live parent. On failure the after-destroy hook has run and the answer
  // is FALSE: the object may be gone then.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                int width, int height, HWND parent, UINT_PTR id, LPVOID parameter);
  BOOL DestroyWindow();
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The client area, without the border, at the origin.
  void GetClientRect(RECT* rect) const;

  // Delivers the message through the message table, the class's first; the default handling
  // when no entry names it.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  // The default handling of WM_ERASEBKGND: fills the client area with the window class's
  // background brush; nonzero when it erased.
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

 private:
  friend class CwndWidget;
  void WindowGone();

  HBRUSH background_ = nullptr;
};

// Registers (once per combination) a window class and answers its name; the name lives as
// long as the process.
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                           HICON icon = nullptr);

// True while the handle names a live window.
BOOL IsWindow(HWND window);
