#pragma once
// Inside the window class library: what a device context draws on.

#include <QPainter>
#include <memory>

#include "platform/frame/Cdc.h"
#include "platform/frame/GdiObjects.h"

struct CDC::Surface {
  // A paint context draws with a painter on the window; a memory context on its bitmap.
  std::unique_ptr<QPainter> painter;
  bool memory = false;
  CBitmap* selected = nullptr;
};
