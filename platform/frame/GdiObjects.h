#pragma once
// Drawing objects of the window class library: a bitmap loaded from the program's resources
// and a solid brush. Each releases what it holds when it is destroyed.

#include <memory>

#include "platform/frame/GdiTypes.h"

class CBitmap {
 public:
  CBitmap();
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // Loads the bitmap resource with that number; FALSE when the program has none.
  BOOL LoadBitmap(UINT resourceId);
  // Fills a BITMAP with the width and height; answers the bytes written, 0 without a bitmap.
  int GetObject(int size, LPVOID out) const;
  BOOL DeleteObject();

  struct Image;
  Image* image() const { return image_.get(); }

 private:
  std::unique_ptr<Image> image_;
};

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }

  BOOL CreateSolidBrush(COLORREF colour);
  BOOL DeleteObject();
  bool IsCreated() const { return created_; }
  COLORREF Colour() const { return colour_; }

 private:
  COLORREF colour_ = 0;
  bool created_ = false;
};
