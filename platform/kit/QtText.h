#pragma once
// Texts cross into Qt here: code page 936 bytes to Unicode and back.

#include <QString>

#include "platform/text/Text.h"

namespace kit {

QString FromText(const text::Text& text);
text::Text ToText(const QString& text);

}  // namespace kit
