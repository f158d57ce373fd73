#pragma once
// Seams for tests of windows made with the window class library.

#include "platform/frame/GdiTypes.h"

namespace frame::testing {

// The colour of the window's pixel at (x, y), its border included, as the window paints now.
COLORREF WindowPixel(HWND window, int x, int y);
// The window's visibility as the window system has it.
bool IsWindowVisible(HWND window);
// Adds a bitmap resource of one colour under that number; RemoveBitmapResources forgets all.
void AddBitmapResource(UINT resourceId, int width, int height, COLORREF colour);
void RemoveBitmapResources();

}  // namespace frame::testing
