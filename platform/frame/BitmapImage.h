#pragma once
// Inside the window class library: the pixels of a bitmap, and the colour of a COLORREF.

#include <QColor>
#include <QImage>
#include <map>

#include "platform/frame/GdiObjects.h"

struct CBitmap::Image {
  QImage pixels;
};

// The program's numbered bitmap resources, which CBitmap::LoadBitmap reads.
std::map<UINT, QImage>& BitmapResources();

inline QColor ToQColor(COLORREF colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
