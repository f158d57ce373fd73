/*
 * Builds a font with a family list: the given name first when it is not empty, then fixed CJK
 * families as fallbacks. A pixel size of zero or less becomes 14.
 */
#include "platform/kit/KitFont.h"

#include <QStringList>

#include "platform/kit/QtText.h"

namespace kit {

QFont KitFont(const text::Text& name, int pixelSize, bool bold) {
  QStringList families;
  if (!name.empty()) families << FromText(name);
  families << QStringLiteral("Microsoft YaHei") << QStringLiteral("WenQuanYi Micro Hei")
           << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Noto Sans SC");
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixelSize > 0 ? pixelSize : 14);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace kit
