#pragma once
#include <QFont>

#include "platform/text/Text.h"

namespace kit {

// The named font (a code page 936 name such as "微软雅黑"), falling back to an installed
// CJK face when the system does not have it.
QFont KitFont(const text::Text& name, int pixelSize, bool bold = false);

}  // namespace kit
