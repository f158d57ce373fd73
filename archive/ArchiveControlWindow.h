#pragma once
// The archive control's object and window: a plain bordered rectangle on its window, which
// raises the extraction progress event for the extract command run on it.

#include <cstdint>

#include "platform/frame/Cdc.h"
#include "platform/frame/Cwnd.h"
#include "platform/frame/WindowDescription.h"

class ArchiveControlWindow : public CWnd {
 public:
  ArchiveControlWindow();
  ~ArchiveControlWindow() override;

  // True while the object exists: a handler may destroy the control's window, and the object
  // with it, while an extraction on it still runs.
  static bool IsLive(const ArchiveControlWindow* control);

  const MessageMapTable* MessageMap() const override;
  // Tells the frame that the control's window is gone (code 2000), then deletes the object.
  void AfterDestroy() override;

  BOOL OnEraseBackground(CDC* dc);
  void OnPaint();

  // The window that holds the control, and the control's identifier within it.
  frame::WindowId windowId = 0;
  frame::ControlId controlId = 0;
};
