/*
 * Backs the bitmap and brush classes with plain state. Bitmaps come from a process-wide map of
 * resource number to QImage, and a brush records only its colour and whether it has been created.
 */
#include "platform/frame/GdiObjects.h"

#include "platform/frame/BitmapImage.h"

std::map<UINT, QImage>& BitmapResources() {
  // A function-local static, so the map exists at first use whatever order other files are
  // initialised in.
  static std::map<UINT, QImage> resources;
  return resources;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::LoadBitmap(UINT resourceId) {
  const auto found = BitmapResources().find(resourceId);
  if (found == BitmapResources().end()) return FALSE;
  // A second load replaces the image held before.
  image_ = std::make_unique<Image>();
  image_->pixels = found->second;
  return TRUE;
}

int CBitmap::GetObject(int size, LPVOID out) const {
  // Writes nothing unless a bitmap is loaded and the buffer can hold a whole BITMAP.
  if (!image_ || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  // Value-initialised, so bmType is 0 and bmBits is null.
  BITMAP description{};
  description.bmWidth = image_->pixels.width();
  description.bmHeight = image_->pixels.height();
  description.bmWidthBytes = static_cast<LONG>(image_->pixels.bytesPerLine());
  description.bmPlanes = 1;
  description.bmBitsPixel = static_cast<WORD>(image_->pixels.depth());
  *static_cast<BITMAP*>(out) = description;
  return sizeof(BITMAP);
}

BOOL CBitmap::DeleteObject() {
  if (!image_) return FALSE;
  image_.reset();
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  // A created brush refuses a new colour until DeleteObject is called.
  if (created_) return FALSE;
  colour_ = colour;
  created_ = true;
  return TRUE;
}

BOOL CBrush::DeleteObject() {
  if (!created_) return FALSE;
  created_ = false;
  return TRUE;
}
