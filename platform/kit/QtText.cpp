/*
 * Carries Text into a QString through UTF-8 and back; characters code page 936 cannot hold come
 * back from Qt as '?'.
 */
#include "platform/kit/QtText.h"

#include "platform/win32/CodePage.h"

namespace kit {

QString FromText(const text::Text& text) {
  const std::string utf8 = AnsiToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

text::Text ToText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace kit
